// EditorSetup: installs the level editor into a freshly made engine: the board's templates,
// the editor scene ("LevelEditor") for `settings`, the first language, Ctrl+Z / Ctrl+Y, the
// back key (Escape: from a play or a trial back to editing, else quit) and the editor's
// commands of the automation driver (when one runs):
//   {"cmd":"paint","x":X,"y":Y,"tool":"Block2"}   ("tool" optional: the selected one; "mirror" optional)
//   {"cmd":"set","field":"limit","value":25}       (or "fields": {member: value, ...} in one step)
//   {"cmd":"resize","width":W,"height":H}
//   {"cmd":"undo"}  {"cmd":"redo"}  {"cmd":"save"}
//   {"cmd":"try","plays":200,"seed":S}              (both optional; "action":"cancel"|"back" too)
//   {"cmd":"play","action":"start"|"restart"|"back"|"stop"}
//   {"cmd":"playTap","x":X,"y":Y}
//   {"cmd":"cell","x":X,"y":Y}                      (where the cell shows on the canvas)
// and the editor's part of "state" ("editor": the level, its problem, the history, the play,
// and "trial": the trial panel's progress and results once a Try was started).
#pragma once

#include "tools/editor/EditorScene.h"

namespace engine {
class AutomationDriver;
class Engine;
class SceneManager;
}  // namespace engine

namespace pqeditor {

inline constexpr const char* kEditorSceneName = "LevelEditor";

// Registers the editor scene ("LevelEditor") to open with `settings` (again: with new ones).
void RegisterEditorScene(engine::SceneManager& scenes, const EditorSettings& settings);

// `lang`: 0 English, 1 Simplified, 2 Traditional Chinese; -1 keeps the stored choice.
void InstallEditor(engine::Engine& engine, engine::AutomationDriver* driver, const EditorSettings& settings, int lang);

}  // namespace pqeditor
