#include "engine/Resources.h"

#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {

void Resources::RegisterTemplate(const std::string& path, Builder builder) { templates_[path] = std::move(builder); }

GameObject* Resources::Instantiate(const std::string& path, GameObject* parent) {
  auto it = templates_.find(path);
  if (it == templates_.end()) return nullptr;
  BuildScope scope;
  return it->second(parent);
}

std::optional<std::string> Resources::LoadText(const std::string& path) const {
  if (path.find("..") != std::string::npos) return std::nullopt;  // stay inside the assets folder
  for (const char* ext : {"", ".json", ".txt"}) {
    std::filesystem::path file = assets_ / (path + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  return std::nullopt;
}

std::shared_ptr<Sprite> Resources::LoadSprite(const std::string& path) {
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  if (path.find("..") != std::string::npos) return nullptr;
  for (const char* ext : {".svg", ".png"}) {
    std::filesystem::path file = assets_ / "art" / (path + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = path;
    sprite->file = file.string();
    sprites_[path] = sprite;
    return sprite;
  }
  return nullptr;
}

std::shared_ptr<Resources::TemplateRequest> Resources::LoadTemplateAsync(const std::string& path) {
  auto req = std::make_shared<TemplateRequest>();
  req->path = path;
  pending_.push_back(req);
  return req;
}

void Resources::CompletePending() {
  auto done = std::move(pending_);
  pending_.clear();
  for (auto& req : done) {
    req->found = HasTemplate(req->path);
    req->progress = 1;
    req->isDone = true;
    if (req->completed) req->completed();
  }
}

}  // namespace engine
