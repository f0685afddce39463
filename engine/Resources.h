// Resources by path, as the game names them ("Popups/LuckyPopup", "Prefab/SmallTip",
// "Levels/12", "game_configuration"). Templates (prefabs, popups) are builders registered
// under their path; text assets and sprite files come from the assets folder.
// Sprites are shared and live as long as anyone holds them.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/AsyncOperation.h"

namespace engine {

class GameObject;
struct Sprite;

class Resources {
 public:
  // Builds the template's object tree under `parent` (nullptr: top of the scene) and returns its root.
  using Builder = std::function<GameObject*(GameObject* parent)>;

  void SetAssetsDir(std::filesystem::path dir) { assets_ = std::move(dir); }
  const std::filesystem::path& assetsDir() const { return assets_; }

  void RegisterTemplate(const std::string& path, Builder builder);
  bool HasTemplate(const std::string& path) const { return templates_.count(path) > 0; }
  // A fresh copy of the template at `path`, or nullptr when there is none.
  GameObject* Instantiate(const std::string& path, GameObject* parent = nullptr);

  // Text of the asset at `path` (tried as given, then with .json and .txt), or nothing.
  std::optional<std::string> LoadText(const std::string& path) const;
  // The sprite at `path` (an .svg or .png file under assets/), cached; nullptr when missing.
  std::shared_ptr<Sprite> LoadSprite(const std::string& path);

  struct TemplateRequest : AsyncOperation {
    std::string path;
    bool found = false;
  };
  // Finds a template over the next frame, as an asynchronous load does; instantiate it
  // with Instantiate(request->path, parent) once isDone is true and found.
  std::shared_ptr<TemplateRequest> LoadTemplateAsync(const std::string& path);

 private:
  friend class Engine;
  void CompletePending();
  std::filesystem::path assets_;
  std::map<std::string, Builder> templates_;
  std::map<std::string, std::shared_ptr<Sprite>> sprites_;
  std::vector<std::shared_ptr<TemplateRequest>> pending_;
};

}  // namespace engine
