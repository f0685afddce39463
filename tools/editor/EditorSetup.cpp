/*
 * Builds the editor scene and connects the automation driver, the back key and the shortcut keys
 * to it. InstallEditor registers the templates and the scene builder; the builder runs when the
 * scene manager loads the scene, so the handlers may be called before an editor exists. Those that
 * need the scene look it up through Live() on each call instead of keeping a pointer, which also
 * survives the scene being loaded again. Driver commands check their JSON first, then pass the
 * work to EditorScene and turn its answer string into a reply.
 */
#include "tools/editor/EditorSetup.h"

#include "engine/AutomationDriver.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/HeadlessRunner.h"
#include "engine/SceneManager.h"
#include "engine/SpriteRenderer.h"
#include "engine/ui/RectTransform.h"
#include "framework/LangManager.h"
#include "match3/CameraBackdrop.h"
#include "match3/Match3Registry.h"
#include "scenes/SoundLayer.h"
#include "tools/editor/EditorPanel.h"
#include "ui/UiKit.h"
#include "ui/UiTemplates.h"

namespace pqeditor {

namespace {

using engine::GameObject;
using nlohmann::json;

constexpr int32_t kMostTrialPlays = 100000;  // per bot; more would run for many minutes

json Fail(const std::string& why) { return {{"ok", false}, {"error", why}}; }
// Follows the editor's convention that an empty string means success: "" becomes {"ok": true},
// while other text becomes the error of a failed reply.
json Result(const std::string& why) { return why.empty() ? json{{"ok", true}} : Fail(why); }

// Leaves `out` untouched when the member is absent or not an integer, so a caller's default
// survives. A number written as 3.0 is a float to the JSON library and is refused, as is "3" in
// quotes.
bool IntMember(const json& req, const char* key, int32_t& out) {
  if (!req.contains(key) || !req[key].is_number_integer()) return false;
  out = req[key].get<int32_t>();
  return true;
}

void BuildEditorScene(const EditorSettings& settings) {
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->tag = "MainCamera";
  cameraObject->AddComponent<engine::Camera>()->backgroundColor = {0.16f, 0.33f, 0.56f, 1};
  GameObject* backdrop = GameObject::Create("Backdrop");
  auto* backdropSprite = backdrop->AddComponent<engine::SpriteRenderer>();
  backdropSprite->sprite = engine::Engine::current().resources().LoadSprite("Backgrounds/Level");
  backdropSprite->sortingOrder = -100;
  backdrop->AddComponent<pq::CameraBackdrop>();

  pq::uikit::SceneCanvas sc = pq::uikit::BuildSceneCanvas("");
  sc.background->SetActive(false);  // the board is a world sprite: a canvas background would cover it
  pq::BuildSoundLayer();

  GameObject* sceneObject = GameObject::Create("LevelEditor");
  auto* scene = sceneObject->AddComponent<EditorScene>();
  // The settings must be in place before the first EnsureOpen, which may come from a driver
  // command ahead of Start and reads the level just once.
  scene->settings = settings;
  GameObject* marks = pq::uikit::Fill(engine::ui::CreateUiObject("RandomMarks", sc.safe));
  scene->marks = marks->handle();
  GameObject* scoreTexts = pq::uikit::Fill(engine::ui::CreateUiObject("ScoreTexts", sc.safe));
  // The view gets its pools here, while the scene is being built, so they exist by the time a
  // level is opened and its board laid out.
  pq::SetUpBoardView(sceneObject, scoreTexts, scene->view());
  scene->panel = engine::MakeHandle(EditorPanel::Build(sc.safe, scene));
}

// Gives the live editor with its level already opened, or null when no editor scene exists.
// Opening here lets a command that arrives before the first frame act on a loaded document.
EditorScene* Live() {
  EditorScene* s = EditorScene::ins.get();
  if (s) s->EnsureOpen();
  return s;
}

void AddCommands(engine::Engine& engine, engine::AutomationDriver& driver) {
  driver.AddCommand("paint", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    int32_t x = 0, y = 0;
    if (!IntMember(req, "x", x) || !IntMember(req, "y", y)) return Fail("\"x\" and \"y\" must be integers");
    std::optional<PaintTool> tool;
    if (req.contains("tool")) {
      // An absent "tool" leaves the optional empty, which makes Paint use the selected tool. A
      // name that doesn't parse also gives an empty optional, so it has to be refused here or it
      // would paint with the selected tool.
      tool = req["tool"].is_string() ? ParseTool(req["tool"].get<std::string>()) : std::nullopt;
      if (!tool)
        return Fail(
            "\"tool\": one of Block1 ... Block6, Random, Hole, Ice, NoIce, Stone, Ball, Collectable, "
            "HorizontalBomb, VerticalBomb, Dynamite, ColorBomb");
    }
    // The mirror is handled after the cell and tool are checked, so a request with a bad tool name
    // returns before the selection changes. SelectMirror changes the editor's own setting, not
    // just this stroke.
    if (req.contains("mirror")) {
      auto m = req["mirror"].is_string() ? ParseMirror(req["mirror"].get<std::string>()) : std::nullopt;
      if (!m) return Fail("\"mirror\": one of off, leftRight, topBottom, both");
      s->SelectMirror(*m);
    }
    return Result(s->Paint(x, y, tool));
  });
  driver.AddCommand("set", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    // "fields" wins when both forms are sent, and its members become one undo step. The values
    // pass from the driver's json to pq::Json as text, by dump and parse.
    if (req.contains("fields")) return Result(s->SetMany(pq::Json::parse(req["fields"].dump())));
    if (!req.contains("field") || !req["field"].is_string() || !req.contains("value"))
      return Fail("\"field\" must be a member's name and \"value\" its value");
    return Result(s->Set(req["field"].get<std::string>(), pq::Json::parse(req["value"].dump())));
  });
  driver.AddCommand("resize", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    int32_t w = 0, h = 0;
    if (!IntMember(req, "width", w) || !IntMember(req, "height", h))
      return Fail("\"width\" and \"height\" must be integers");
    return Result(s->Resize(w, h));
  });
  driver.AddCommand("undo", [](const json&) -> json {
    EditorScene* s = Live();
    // The && keeps Undo from being called on a null scene; that case gets the same reply as an
    // empty history.
    return s && s->Undo() ? json{{"ok", true}} : Fail("nothing to undo");
  });
  driver.AddCommand("redo", [](const json&) -> json {
    EditorScene* s = Live();
    return s && s->Redo() ? json{{"ok", true}} : Fail("nothing to redo");
  });
  driver.AddCommand("save", [](const json&) -> json {
    EditorScene* s = Live();
    return s ? Result(s->Save()) : Fail("the editor is not open");
  });
  driver.AddCommand("try", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    const std::string action = req.value("action", "start");
    if (action == "cancel") {
      // The trial panel is made by the first Try, so a null one means there is nothing to cancel.
      if (!s->trial()) return Fail("nothing was tried");
      s->CancelTrial();
      return {{"ok", true}};
    }
    if (action == "back") {
      s->BackToEditing();
      return {{"ok", true}};
    }
    if (action != "start") return Fail("\"action\": one of start, cancel, back");
    int32_t plays = kTrialPlays;
    // IntMember fills `plays` inside the condition, before the range tests read it. Without the
    // member the default of 200 stands; 0 and 100001 are refused, 1 and 100000 pass.
    if (req.contains("plays") && (!IntMember(req, "plays", plays) || plays < 1 || plays > kMostTrialPlays))
      return Fail("\"plays\" must be an integer from 1 to " + std::to_string(kMostTrialPlays));
    std::optional<uint64_t> seed;
    if (req.contains("seed")) {
      // The JSON parser stores non-negative whole numbers as unsigned, so -1 and 1.0 both fail
      // this test, while seeds up to the full 64 bits keep their value.
      if (!req["seed"].is_number_unsigned()) return Fail("\"seed\" must be a non-negative integer");
      seed = req["seed"].get<uint64_t>();
    }
    return Result(s->StartTrial(plays, seed));
  });
  driver.AddCommand("play", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    std::string action = req.value("action", "start");
    if (action == "start") return Result(s->StartPlay());
    if (action == "restart") return Result(s->RestartPlay());
    // Here "back" undoes one tap of the play and "stop" returns to editing; in the "try" command
    // it is "back" that returns to editing.
    if (action == "back") return s->StepBack() ? json{{"ok", true}} : Fail("no tap to take back");
    if (action == "stop") {
      s->BackToEditing();
      return {{"ok", true}};
    }
    return Fail("\"action\": one of start, restart, back, stop");
  });
  driver.AddCommand("playTap", [](const json& req) -> json {
    EditorScene* s = Live();
    if (!s) return Fail("the editor is not open");
    int32_t x = 0, y = 0;
    if (!IntMember(req, "x", x) || !IntMember(req, "y", y)) return Fail("\"x\" and \"y\" must be integers");
    return Result(s->PlayTap(x, y));
  });
  driver.AddCommand("cell", [](const json& req) -> json {
    EditorScene* s = Live();
    int32_t x = 0, y = 0;
    if (!s || !IntMember(req, "x", x) || !IntMember(req, "y", y)) return Fail("\"x\" and \"y\" must be integers");
    auto p = s->CellCanvasPoint(x, y);
    if (!p) return Fail("no board cell at that position");
    return {{"ok", true}, {"x", p->x}, {"y", p->y}};
  });
  (void)engine;
  driver.SetStateProvider([]() -> json {
    EditorScene* s = Live();
    // With no editor scene the reply still has the "editor" key, holding null, so a reader can
    // tell that the editor is absent.
    return {{"editor", s ? json::parse(s->State().dump()) : json(nullptr)}};
  });
  driver.SetTextProvider([](int id, int lang) -> std::optional<std::string> {
    const pq::LangDic& table = pq::LangManager::Table();
    auto it = table.dic.find(id);
    if (it == table.dic.end()) return std::nullopt;
    // A negative `lang` asks for the text in the current language. Otherwise 2 picks `tc`, 1 picks
    // `zh`, and other values fall to `en`. Ids missing from the table have already returned
    // nothing above.
    if (lang < 0) return pq::LangManager::GetInstance().UpdateLang(id);
    return lang == 2 ? it->second.tc : lang == 1 ? it->second.zh : it->second.en;
  });
}

}  // namespace

void RegisterEditorScene(engine::SceneManager& scenes, const EditorSettings& settings) {
  // The lambda holds its own copy of the settings, because it runs at scene load, when the
  // caller's object may be gone.
  scenes.Register(kEditorSceneName, [settings] { BuildEditorScene(settings); });
}

void InstallEditor(engine::Engine& engine, engine::AutomationDriver* driver, const EditorSettings& settings, int lang) {
  // A negative `lang` skips the change and so keeps the stored choice.
  if (lang >= 0) pq::LangManager::GetInstance().ChangeLang(lang);
  pq::RegisterUiTemplates(engine.resources());
  pq::RegisterMatch3(engine.resources(), engine.scenes());
  RegisterEditorScene(engine.scenes(), settings);
  // Escape leaves a play or a trial for the editing; while editing it closes the editor.
  engine::SetBackHandler([] {
    EditorScene* s = Live();
    // Without a live scene this falls through to the quit branch too. The exists() test guards
    // current(), which needs an engine.
    if (s && s->mode() != EditorScene::Mode::Edit)
      s->BackToEditing();
    else if (engine::Engine::exists())
      engine::Engine::current().RequestQuit(0);
  });
  engine::SetShortcutHandler([](char key) {
    EditorScene* s = Live();
    if (!s) return;
    if (key == 'z') s->Undo();
    if (key == 'y') s->Redo();
    if (key == 's') s->Save();
  });
  // The driver is optional: with a null one the editor works by hand, with its keys but without
  // commands.
  if (driver) AddCommands(engine, *driver);
}

}  // namespace pqeditor
