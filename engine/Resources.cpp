/*
 * Builds objects from registered templates and reads text and sprites from the assets folder.
 * Sprites are cached by path, while text is read afresh on each call. Asynchronous template
 * requests only queue up; CompletePending later resolves them together and runs their callbacks.
 */
#include "engine/Resources.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {

// Registering a path again replaces its earlier builder.
void Resources::RegisterTemplate(const std::string& path, Builder builder) { templates_[path] = std::move(builder); }

GameObject* Resources::Instantiate(const std::string& path, GameObject* parent) {
  auto it = templates_.find(path);
  if (it == templates_.end()) return nullptr;
  BuildScope scope;
  return it->second(parent);
}

std::optional<std::string> Resources::LoadText(const std::string& path) const {
  if (path.find("..") != std::string::npos) return std::nullopt;  // stay inside the assets folder
  // The path as given is tried first, so an exact file name wins over the same name with an
  // extension added.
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

namespace {

// Returns at most limit bytes; shrinking to gcount drops the unused padding, and a file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& file, size_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

// The natural size of an SVG from the viewBox of its root element (width and height
// attributes when there is no viewBox).
void ReadSvgSize(const std::filesystem::path& file, Sprite& sprite) {
  // Only the first 4096 bytes are searched. If no size is found there, the sprite keeps the one it
  // had.
  std::string head = ReadFile(file, 4096);
  // The first two numbers are skipped and the last two captured: viewBox="0 0 64 32" gives width
  // 64 and height 32.
  static const std::regex viewBox(R"re(viewBox\s*=\s*["']\s*[-\d.]+[\s,]+[-\d.]+[\s,]+([\d.]+)[\s,]+([\d.]+))re");
  // The leading whitespace keeps stroke-width from matching as width. Matching stops after the
  // digits, so "64px" reads as 64.
  static const std::regex width(R"re(\swidth\s*=\s*["']([\d.]+))re"), height(R"re(\sheight\s*=\s*["']([\d.]+))re");
  std::smatch m;
  if (std::regex_search(head, m, viewBox)) {
    sprite.width = std::stof(m[1]);
    sprite.height = std::stof(m[2]);
    return;
  }
  std::smatch w, h;
  if (std::regex_search(head, w, width) && std::regex_search(head, h, height)) {
    sprite.width = std::stof(w[1]);
    sprite.height = std::stof(h[1]);
  }
}

// A nine-slice border kept beside the image as <name>.slice.json: left, bottom, right, top.
void ReadSliceBorder(const std::filesystem::path& file, Sprite& sprite) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return;
  // With exceptions turned off, bad JSON comes back as a discarded value, which the is_object test
  // below catches.
  nlohmann::json j = nlohmann::json::parse(ReadFile(file, 65536), nullptr, false);
  if (!j.is_object()) {
    Log::Warning("ignoring the unreadable slice file " + file.string());
    return;
  }
  const char* sides[4] = {"left", "bottom", "right", "top"};
  // A side that is missing or not a number leaves that border entry unchanged.
  for (int i = 0; i < 4; ++i)
    if (j.contains(sides[i]) && j[sides[i]].is_number()) sprite.border[i] = j[sides[i]].get<float>();
}

}  // namespace

std::shared_ptr<Sprite> Resources::LoadSprite(const std::string& path) {
  // Callers asking for the same path share one Sprite, so a change to it shows everywhere. Failed
  // lookups are not cached and search the disk again.
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second;
  if (path.find("..") != std::string::npos) return nullptr;
  // When both formats exist, the SVG wins.
  for (const char* ext : {".svg", ".png"}) {
    std::filesystem::path file = assets_ / "art" / (path + ext);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = path;
    sprite->file = file.string();
    if (std::string(ext) == ".svg") ReadSvgSize(file, *sprite);
    ReadSliceBorder(assets_ / "art" / (path + ".slice.json"), *sprite);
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
  // Taking the list first lets a callback request another template: it joins pending_ and waits
  // for the next call.
  auto done = std::move(pending_);
  pending_.clear();
  for (auto& req : done) {
    // Looked up only now, so a template registered after the request still counts. The result
    // fields are set before the callback, which runs even when nothing was found.
    req->found = HasTemplate(req->path);
    req->progress = 1;
    req->isDone = true;
    if (req->completed) req->completed();
  }
}

}  // namespace engine
