/*
 * Lays out the level editor's panel once and afterwards repaints it from the scene. Build creates
 * the object tree and stores weak handles in the panel; Refresh reads the scene's mode, document,
 * trial and play through those handles and sets texts, sprites, tints and visibility. Taps travel
 * the other way: a button takes the level's file form from Current, changes that copy and hands
 * the changed member to the scene by Set or SetMany, or calls a scene command directly. The
 * panel's own choice is the goal kind to add, kept in addKind. A freshly built panel has blank
 * values, so Refresh has to run before it shows anything useful.
 */
#include "tools/editor/EditorPanel.h"

#include <algorithm>
#include <string>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "framework/LangManager.h"
#include "match3/Goal.h"
#include "match3/TemplateHelpers.h"
#include "tools/editor/EditorScene.h"
#include "tools/editor/TrialPanel.h"
#include "ui/AnimatedButton.h"
#include "ui/UiKit.h"

namespace pqeditor {

namespace {

using engine::GameObject;
using engine::Vec2;
namespace uikit = pq::uikit;

// Language-table ids of the panel's texts.
enum Text : int32_t {
  // These numbers are keys into the language table and must agree with it. kMirrorOff is a base to
  // which the mirror mode is added, so 1408 to 1411 are taken and the next id starts at 1412.
  kTitle = 1400,
  kLevel = 1401,
  kUndo = 1402,
  kRedo = 1403,
  kSave = 1404,
  kPlay = 1405,
  kTry = 1406,
  kMirror = 1407,
  kMirrorOff = 1408,  // ... kMirrorOff + 3: the four mirror modes
  kWidth = 1412,
  kHeight = 1413,
  kLimit = 1414,
  kMoves = 1415,
  kSeconds = 1416,
  kPenalty = 1417,
  kColours = 1418,
  kChance = 1419,
  kStars = 1420,
  kAward = 1421,
  kNone = 1422,
  kOffered = 1423,
  kGoals = 1424,
  kAddGoal = 1425,
  kScore = 1426,
  kRestart = 1427,
  kStepBack = 1428,
  kEdit = 1429,
  kWon = 1430,
  kLost = 1431,
  kPlaying = 1432,
  kReady = 1435,
  kRandom = 1438,
  kHole = 1439,
  kNoIce = 1440,
  kLeft = 1441,
  kRecoloured = 1443,
  kCancel = 1445,
};

// For texts put together at run time, such as a word followed by a number. Fixed labels hand their
// id to the uikit helpers instead.
std::string Lang(int32_t id) { return pq::LangManager::GetInstance().UpdateLang(id); }

// The order matters: index c is the picture for "ColorBlock" + (c + 1), for the ColorBlockType
// with value c, and for the paint tool with value c.
const char* const kBlockSprites[6] = {"Blocks/Red",  "Blocks/Yellow", "Blocks/Green",
                                      "Blocks/Blue", "Blocks/Purple", "Blocks/Orange"};

// The picture of each tool, "" for the tools shown by a word.
const char* ToolSprite(PaintTool t) {
  // A tool without a case of its own lands in the default branch, where its value indexes the six
  // block sprites. A new tool with a value above 5 therefore needs a case here.
  switch (t) {
    // Random and Hole share one picture, as do Ice and NoIce. BuildTools tells them apart with a
    // word on the tile and a darker tint for Hole.
    case PaintTool::Random:
    case PaintTool::Hole:
      return "Board/CellLight";
    case PaintTool::Ice:
    case PaintTool::NoIce:
      return "Blockers/Ice";
    case PaintTool::Stone:
      return "Blockers/Stone";
    case PaintTool::Ball:
      return "Blockers/Ball";
    case PaintTool::Collectable:
      return "Blockers/Collectable";
    case PaintTool::HorizontalBomb:
    case PaintTool::VerticalBomb:
    case PaintTool::Dynamite:
    case PaintTool::ColorBomb:
      // The four bomb tools must stay consecutive and in the order of kBoosterSprites:
      // HorizontalBomb gives index 0 and the last of the four gives 3.
      return pq::kBoosterSprites[static_cast<int32_t>(t) - static_cast<int32_t>(PaintTool::HorizontalBomb)];
    default:
      return kBlockSprites[static_cast<int32_t>(t)];
  }
}

// The goal kinds "Add goal" offers, in turn.
struct GoalKind {
  // Null means that the picture follows from the goal itself; Refresh then asks GoalIcon.
  const char* icon;
  // The goal in the level's file form with its starting amount, appended unchanged to the level's
  // "goals".
  pq::Json goal;
};
// addKind is an index into this list, so the order here is the order in which taps on the kind
// button step through. The list has 11 entries: one score goal, six block colours, three other
// blocks and ice.
std::vector<GoalKind> GoalKinds() {
  std::vector<GoalKind> kinds = {{"Icons/Star", {{"$type", "ReachScoreGoal"}, {"score", 1000}}}};
  // k runs from 1 because the block names do: "Block1" to "Block6". With no icon given, GoalIcon
  // turns "Block3" into "Game/Block3".
  for (int32_t k = 1; k <= 6; ++k)
    kinds.push_back(
        {nullptr, {{"$type", "CollectBlockGoal"}, {"blockType", "Block" + std::to_string(k)}, {"amount", 10}}});
  kinds.push_back({"Game/Collectable", {{"$type", "CollectBlockGoal"}, {"blockType", "Collectable"}, {"amount", 2}}});
  kinds.push_back({"Game/Ball", {{"$type", "CollectBlockGoal"}, {"blockType", "Ball"}, {"amount", 2}}});
  kinds.push_back({"Game/Stone", {{"$type", "CollectBlockGoal"}, {"blockType", "Stone"}, {"amount", 2}}});
  kinds.push_back({"Game/Ice", {{"$type", "CollectBlockerGoal"}, {"blockerType", "Ice"}, {"amount", 4}}});
  return kinds;
}

// Builds the sprite path from the goal's own member, so a block goal for "Ball" gives "Game/Ball".
// A type that is neither a score nor a blocker goal is treated as a block goal, and a missing name
// falls back to "Ice" or "Block1".
std::string GoalIcon(const pq::Json& goal) {
  const std::string type = goal.value("$type", "");
  if (type == "ReachScoreGoal") return "Icons/Star";
  if (type == "CollectBlockerGoal") return "Game/" + goal.value("blockerType", "Ice");
  return "Game/" + goal.value("blockType", "Block1");
}

// Score goals keep their target under "score" and the others under "amount". The steppers write
// and Refresh reads through this one choice, so both touch the same member.
const char* AmountMember(const pq::Json& goal) {
  return goal.value("$type", "") == "ReachScoreGoal" ? "score" : "amount";
}

// The current level in its file form.
pq::Json Current(EditorScene* scene) {
  // The result is a separate copy: changing it does nothing to the document until it is passed to
  // the scene. Without a scene or a document it is a null value, which callers can test with
  // is_null.
  LevelDocument* doc = scene ? scene->document() : nullptr;
  return doc ? pq::Json(pq::LevelToJson(doc->level())) : pq::Json();
}

// x is the left edge and is turned into the centre that the position needs. A label asked for at x
// 30 with width 140 is first moved to 52, then centred at 122.
engine::ui::Text* Label(GameObject* parent, int32_t id, float x, float y, float w, int font = 32) {
  x = std::max(x, 52.0f);  // inside the panel's frame
  auto* t = uikit::AddLangText("Label" + std::to_string(id), parent, id, font, {0, 0}, {x + w / 2, y}, {w, 64},
                               uikit::kInk, engine::ui::TextAnchor::MiddleLeft);
  // The text takes no taps, so it cannot cover a button that it overlaps.
  t->raycastTarget = false;
  return t;
}

// An id of 0 leaves the button without a word. Callers use that when the label is a sign such as
// "-" or a text that Refresh changes later.
engine::ui::Button* TextButton(const std::string& name, GameObject* parent, int32_t id, Vec2 pos, Vec2 size,
                               std::function<void()> onClick, const char* sprite = "UI/ButtonBlue", int font = 34) {
  engine::ui::Button* b = uikit::AddButton(name, parent, sprite, {0, 0}, pos, size, std::move(onClick));
  if (id > 0) uikit::AddLangLabel(b, id, font);
  return b;
}

}  // namespace

// Builds the panel; a friend so that it fills the panel's handles.
struct PanelBuilder {
  EditorPanel* panel;
  EditorScene* scene;
  // The callbacks copy this handle instead of keeping the builder or a bare scene pointer, since
  // they run long after the builder is gone.
  engine::Handle<EditorScene> target;

  // Runs `action` on the live scene (a button may outlive it by a frame).
  std::function<void()> On(std::function<void(EditorScene&)> action) const {
    // The copy into a local keeps `this` out of the lambda. The builder is a local variable of
    // EditorPanel::Build, so a captured `this` would dangle by the first tap.
    auto t = target;
    return [t, action] {
      if (EditorScene* s = t.get()) action(*s);
    };
  }

  // "-" value "+" at (x, y); the value's text is returned.
  EditorPanel::Stepper AddStepper(GameObject* parent, const std::string& name, float x, float y,
                                  std::function<void(EditorScene&)> minus, std::function<void(EditorScene&)> plus) {
    // The control covers 220 units to the right of x: for x 170 the centres are 200, 280 and 360.
    // The signs are added by looking the buttons up by name, so `name` must be unique under
    // `parent`; the goal rows can all use "Amount" because each row is its own parent.
    TextButton(name + "Minus", parent, 0, {x + 30, y}, {60, 60}, On(minus));
    uikit::AddLabel(parent->FindChild(name + "Minus")->GetComponent<engine::ui::Button>(), "-", 40);
    auto* value = uikit::AddText(name + "Value", parent, "", 32, {0, 0}, {x + 110, y}, {100, 60});
    value->bold = true;
    value->raycastTarget = false;
    TextButton(name + "Plus", parent, 0, {x + 190, y}, {60, 60}, On(plus));
    uikit::AddLabel(parent->FindChild(name + "Plus")->GetComponent<engine::ui::Button>(), "+", 40);
    return {engine::MakeHandle(value)};
  }

  // A member of the level stepped by `step` within [least, most].
  EditorPanel::Stepper AddMemberStepper(GameObject* parent, const std::string& member, float x, float y, int32_t step,
                                        int32_t least, int32_t most) {
    // Makes the handler for one direction, -1 or +1. The level is read at the time of the tap, so
    // an undo or a newly opened level in between is taken into account.
    auto change = [member, step, least, most](int32_t sign) {
      return [member, step, least, most, sign](EditorScene& s) {
        pq::Json level = Current(&s);
        if (level.is_null()) return;
        // `member` has to name an integer in the level's file form, spelled exactly as there,
        // because the same string is used to read and to write.
        int32_t v = level[member].get<int32_t>();
        // A timed limit moves in steps of 5 seconds.
        int32_t by = member == "limit" && level["limitType"] == "Time" ? 5 : step;
        // Clamping comes after the step, so a value near an end lands on the end: a timed limit of
        // 3 taken down by 5 gives -2 and becomes 1.
        s.Set(member, std::clamp(v + sign * by, least, most));
      };
    };
    // The member name also names the widgets, so "limit" yields limitMinus, limitValue and
    // limitPlus.
    return AddStepper(parent, member, x, y, change(-1), change(1));
  }

  void BuildHeader(GameObject* safe) {
    auto* title = uikit::AddLangText("Title", safe, kTitle, 50, {0, 0}, {300, 1868}, {540, 80}, uikit::kLabel,
                                     engine::ui::TextAnchor::MiddleLeft);
    title->bold = true;
    auto* level = uikit::AddText("LevelLabel", safe, "", 40, {0, 0}, {800, 1868}, {500, 80}, uikit::kLabel,
                                 engine::ui::TextAnchor::MiddleRight);
    level->bold = true;
    panel->levelLabel = engine::MakeHandle(level);
    // The strip sits just above the editing frame, whose top edge is at 470 + 475 = 945, while the
    // strip starts at 978 - 32 = 946. The notice must stay its direct child, because Refresh hides
    // the strip by way of the text's parent.
    engine::ui::Image* strip = uikit::AddImage("NoticeStrip", safe, "", {0, 0}, {540, 978}, {1070, 64});
    strip->color = {0.08f, 0.16f, 0.4f, 0.85f};
    strip->raycastTarget = false;
    auto* notice =
        uikit::AddText("Notice", strip->gameObject(), "", 28, {0.5f, 0.5f}, {0, 0}, {1030, 64}, uikit::kLabel);
    notice->raycastTarget = false;
    panel->notice = engine::MakeHandle(notice);
  }

  // The mark is 112 units wide against 96 for a tool button, which leaves a rim of 8 on each side
  // of the chosen one. Its place here is provisional; Refresh moves it onto the selected tool.
  void BuildTools(GameObject* g) {
    engine::ui::Image* mark = uikit::AddImage("ToolMark", g, "", {0, 0}, {0, 0}, {112, 112});
    mark->color = {1, 0.85f, 0.2f, 1};
    mark->raycastTarget = false;
    panel->toolMark = engine::MakeHandle(mark);
    for (int32_t k = 0; k < kPaintToolCount; ++k) {
      auto tool = static_cast<PaintTool>(k);
      // Nine places to a row, 114 units apart: tool 0 is at x 85, tool 8 at 997, and tool 9 starts
      // the second row at 85. The second row has room for tools 9 to 16, since its ninth place
      // belongs to the mirror button.
      Vec2 pos{85.0f + 114.0f * static_cast<float>(k % 9), k < 9 ? 880.0f : 768.0f};
      engine::ui::Button* b = uikit::AddButton("Tool" + std::string(ToolName(tool)), g, ToolSprite(tool), {0, 0}, pos,
                                               {96, 96}, On([tool](EditorScene& s) { s.SelectTool(tool); }));
      if (tool == PaintTool::Random || tool == PaintTool::Hole || tool == PaintTool::NoIce) {
        int32_t id = tool == PaintTool::Random ? kRandom : tool == PaintTool::Hole ? kHole : kNoIce;
        auto* label = uikit::AddLangLabel(b, id, 22, uikit::kInk);
        uikit::Fill(label->gameObject(), 2, 4, 2, 4);  // the word may use the whole tile
      }
      if (tool == PaintTool::Hole) b->GetComponent<engine::ui::Image>()->color = {0.35f, 0.4f, 0.5f, 1};
      // Pushed in order of the enum value, which lets Refresh find the selected button by indexing
      // with the tool.
      panel->toolButtons.push_back(b->gameObject()->handle());
    }
    // The mirror mode: the last place of the second row, a tap takes the next mode.
    engine::ui::Button* m =
        TextButton("Mirror", g, 0, {85.0f + 114.0f * 8, 768}, {104, 96}, On([](EditorScene& s) {
                     // The remainder wraps the last mode round to mode 0.
                     s.SelectMirror(static_cast<Mirror>((static_cast<int32_t>(s.mirror) + 1) % kMirrorCount));
                   }),
                   "UI/ButtonOrange");
    auto* ml = uikit::AddLabel(m, "", 22);
    ml->bold = true;
    panel->mirrorLabel = engine::MakeHandle(ml);
  }

  // The controls here send their changes to the scene and leave their own look alone; Refresh
  // paints the new values from the document.
  void BuildSettings(GameObject* g) {
    // The board's size.
    Label(g, kWidth, 30, 670, 140);
    // The new side is held between 1 and kMaxSide before the call, so a tap at either end asks for
    // the size the board already has. The other side is passed on as it is.
    panel->width = AddStepper(
        g, "Width", 170, 670,
        [](EditorScene& s) { s.Resize(std::max(1, s.document()->level().width - 1), s.document()->level().height); },
        [](EditorScene& s) {
          s.Resize(std::min(LevelDocument::kMaxSide, s.document()->level().width + 1), s.document()->level().height);
        });
    Label(g, kHeight, 560, 670, 140);
    panel->height = AddStepper(
        g, "Height", 700, 670,
        [](EditorScene& s) { s.Resize(s.document()->level().width, std::max(1, s.document()->level().height - 1)); },
        [](EditorScene& s) {
          s.Resize(s.document()->level().width, std::min(LevelDocument::kMaxSide, s.document()->level().height + 1));
        });

    // The limit and the penalty.
    Label(g, kLimit, 30, 580, 140);
    engine::ui::Button* kind = TextButton("LimitType", g, 0, {260, 580}, {170, 64}, On([](EditorScene& s) {
                                            pq::Json level = Current(&s);
                                            // Just the kind is sent and the number is left as it
                                            // stands, so 30 moves turn into 30 seconds. From then
                                            // on the limit's stepper moves by 5 instead of 1.
                                            s.Set("limitType", level["limitType"] == "Time" ? "Moves" : "Time");
                                          }),
                                          "UI/ButtonOrange");
    auto* kindLabel = uikit::AddLabel(kind, "", 28);
    panel->limitKind = engine::MakeHandle(kindLabel);
    panel->limit = AddMemberStepper(g, "limit", 350, 580, 1, 1, 999);
    Label(g, kPenalty, 640, 580, 160);
    panel->penalty = AddMemberStepper(g, "penalty", 800, 580, 1, 0, 99);

    // Colours in play and the collectable chance.
    Label(g, kColours, 30, 490, 140);
    for (int32_t c = 0; c < 6; ++c) {
      engine::ui::Button* b =
          uikit::AddButton("Colour" + std::to_string(c + 1), g, kBlockSprites[c], {0, 0},
                           {205.0f + 68.0f * static_cast<float>(c), 490}, {62, 62}, On([c](EditorScene& s) {
                             // A tap toggles one colour in the list of names: index 1 looks for
                             // "ColorBlock2", removes it if found and adds it otherwise.
                             pq::Json level = Current(&s);
                             std::vector<std::string> in = level["availableColors"].get<std::vector<std::string>>();
                             const std::string name = "ColorBlock" + std::to_string(c + 1);
                             auto it = std::find(in.begin(), in.end(), name);
                             if (it != in.end())
                               in.erase(it);
                             else
                               in.push_back(name);
                             // Sorting makes the list independent of the order of taps, so
                             // switching a colour off and on again gives the same sorted list.
                             std::sort(in.begin(), in.end());
                             s.Set("availableColors", in);
                           }));
      panel->colours[c] = engine::MakeHandle(b->GetComponent<engine::ui::Image>());
    }
    Label(g, kChance, 620, 490, 200, 28);
    panel->chance = AddMemberStepper(g, "collectableChance", 800, 490, 5, 0, 100);

    // The star thresholds.
    Label(g, kStars, 30, 400, 140);
    // Pairs index k with the panel's three separate members, so that one loop can build "score1"
    // to "score3".
    EditorPanel::Stepper* scores[3] = {&panel->score1, &panel->score2, &panel->score3};
    for (int32_t k = 0; k < 3; ++k) {
      // Each star and stepper pair takes 275 units. The first stepper covers 215 to 435, and the
      // next star begins at 490 - 22 - 24 = 444.
      const float x = 215.0f + 275.0f * static_cast<float>(k);
      auto* star = uikit::AddImage("Star" + std::to_string(k + 1), g, "Icons/Star", {0, 0}, {x - 22, 400}, {48, 48});
      star->raycastTarget = false;
      auto* n = uikit::AddText("Count", star->gameObject(), std::to_string(k + 1), 24, {0.5f, 0.5f}, {0, -2}, {40, 40},
                               uikit::kInk);
      n->bold = true;
      n->raycastTarget = false;
      *scores[k] = AddMemberStepper(g, "score" + std::to_string(k + 1), x, 400, 50, 0, 1000000);
    }

    // The award of boosters for the moves left, and the boosters the level offers.
    Label(g, kAward, 30, 310, 160);
    engine::ui::Button* award = uikit::AddButton(
        "Award", g, "UI/ButtonGrey", {0, 0}, {260, 310}, {150, 70}, On([](EditorScene& s) {
          pq::Json level = Current(&s);
          bool on = level["awardBoostersWithRemainingMoves"];
          // The file form stores the booster by name; its enum value is needed to step to the next
          // one. The name must be one that ParseEnum knows, since the result is used without a
          // test.
          int32_t k =
              static_cast<int32_t>(*pq::ParseEnum<pq::BoosterType>(level["awardedBoosterType"].get<std::string>()));
          // Taps go round a ring: off, then HorizontalBomb, then one booster further at a time,
          // and from value 3 back to off. Starting from off always resets the booster, whichever
          // one was stored before.
          pq::Json set = pq::Json::object();
          if (!on) {
            set["awardBoostersWithRemainingMoves"] = true;
            set["awardedBoosterType"] = "HorizontalBomb";
          } else if (k == 3) {
            set["awardBoostersWithRemainingMoves"] = false;
          } else {
            set["awardedBoosterType"] = std::string(pq::EnumName(static_cast<pq::BoosterType>(k + 1)));
          }
          // Switching on changes two members, the flag and the booster. They go to the scene in
          // one call and not as two separate edits.
          s.SetMany(set);
        }));
    engine::ui::Image* icon =
        uikit::AddImage("AwardIcon", award->gameObject(), pq::kBoosterSprites[0], {0.5f, 0.5f}, {0, 0}, {60, 60});
    icon->raycastTarget = false;
    panel->awardIcon = engine::MakeHandle(icon);
    auto* none = uikit::AddLabel(award, "", 28);
    panel->awardLabel = engine::MakeHandle(none);
    Label(g, kOffered, 380, 310, 260, 28);
    for (int32_t k = 0; k < 4; ++k) {
      engine::ui::Button* b = uikit::AddButton(
          std::string("Offer") + std::string(pq::EnumName(static_cast<pq::BoosterType>(k))), g, pq::kBoosterSprites[k],
          {0, 0}, {690.0f + 95.0f * static_cast<float>(k), 310}, {80, 80}, On([k](EditorScene& s) {
            pq::Json level = Current(&s);
            const std::string name(pq::EnumName(static_cast<pq::BoosterType>(k)));
            pq::Json offered = level["availableBoosters"];
            // A booster missing from the map counts as not offered, so the first tap on it stores
            // true. The whole map is sent back, which keeps the other boosters' entries.
            offered[name] = !offered.value(name, false);
            s.Set("availableBoosters", offered);
          }));
      panel->offered[k] = engine::MakeHandle(b->GetComponent<engine::ui::Image>());
    }

    // The goals: up to three shown, each with its amount and a remove button; one more kind to add.
    Label(g, kGoals, 30, 215, 140);
    // The three rows are built whatever the level holds, and Refresh hides those without a goal.
    // The handlers keep the row's index and not a goal, so they act on whichever goal has that
    // position when tapped.
    for (int32_t i = 0; i < 3; ++i) {
      float x = 170.0f + 290.0f * static_cast<float>(i);
      GameObject* row = uikit::Group("Goal" + std::to_string(i), g, {0, 0}, {x + 140, 215}, {280, 80});
      auto* gi = uikit::AddImage("Icon", row, "Icons/Star", {0, 0.5f}, {28, 0}, {56, 56});
      gi->raycastTarget = false;
      auto change = [i](int32_t sign) {
        return [i, sign](EditorScene& s) {
          pq::Json level = Current(&s);
          // The list may have become shorter than this row's index, in which case the tap does
          // nothing.
          if (i >= static_cast<int32_t>(level["goals"].size())) return;
          // A reference into the local copy: writing through it changes level["goals"], which is
          // then sent as a whole.
          pq::Json& goal = level["goals"][static_cast<size_t>(i)];
          const char* member = AmountMember(goal);
          int32_t step = std::string(member) == "score" ? 50 : 1;
          // The step is also the smallest amount. A score goal of 50 taken down stays at 50, and a
          // block goal of 1 stays at 1, so a stepper cannot bring a goal to zero.
          goal[member] = std::max(step, goal[member].get<int32_t>() + sign * step);
          s.Set("goals", level["goals"]);
        };
      };
      // At its usual spacing the stepper would put "+" at 246 and run into the remove button. The
      // parts are moved to 86, 150 and 214, so that "+" ends at 244 and the remove button begins
      // at 250.
      EditorPanel::Stepper st = AddStepper(row, "Amount", 56, 40, change(-1), change(1));
      engine::ui::RectOf(row->FindChild("AmountMinus"))->anchoredPosition = {86, 40};
      engine::ui::RectOf(row->FindChild("AmountValue"))->anchoredPosition = {150, 40};
      engine::ui::RectOf(row->FindChild("AmountValue"))->sizeDelta = {76, 60};
      engine::ui::RectOf(row->FindChild("AmountPlus"))->anchoredPosition = {214, 40};
      engine::ui::Button* remove =
          uikit::AddButton("Remove", row, "Game/Cross", {0, 0}, {268, 40}, {36, 36}, On([i](EditorScene& s) {
                             pq::Json level = Current(&s);
                             if (i >= static_cast<int32_t>(level["goals"].size())) return;
                             // Later goals move down one place, so after removing goal 0 the
                             // former goal 1 appears in row 0.
                             level["goals"].erase(static_cast<size_t>(i));
                             s.Set("goals", level["goals"]);
                           }));
      (void)remove;
      panel->goals[i] = {row->handle(), engine::MakeHandle(gi), st.value};
    }
    // The kind to add (a tap takes the next kind) and the button that adds it.
    engine::ui::Button* kindButton = uikit::AddButton("GoalKind", g, "UI/ButtonGrey", {0, 0}, {90, 140}, {110, 64}, {});
    auto* kindIcon = uikit::AddImage("Icon", kindButton->gameObject(), "Icons/Star", {0.5f, 0.5f}, {0, 0}, {52, 52});
    kindIcon->raycastTarget = false;
    panel->addKindIcon = engine::MakeHandle(kindIcon);
    // A handle for the same reason as the scene's: the callbacks must notice when the panel no
    // longer exists.
    auto panelHandle = engine::MakeHandle(panel);
    kindButton->onClick.AddListener([panelHandle, t = target] {
      EditorPanel* p = panelHandle.get();
      EditorScene* s = t.get();
      if (!p || !s) return;
      // With 11 kinds, index 10 is followed by 0.
      p->addKind = (p->addKind + 1) % static_cast<int32_t>(GoalKinds().size());
      // addKind belongs to the panel and not to the level, so no edit reaches the scene here and
      // the icon has to be repainted directly.
      p->Refresh(*s);
    });
    TextButton(
        "AddGoal", g, kAddGoal, {290, 140}, {250, 64},
        [panelHandle, t = target] {
          EditorPanel* p = panelHandle.get();
          EditorScene* s = t.get();
          if (!p || !s) return;
          pq::Json level = Current(s);
          if (level.is_null()) return;
          // Appends a copy of the template for the chosen kind; the list returned by GoalKinds is
          // temporary and is not changed.
          level["goals"].push_back(GoalKinds()[static_cast<size_t>(p->addKind)].goal);
          s->Set("goals", level["goals"]);
        },
        "UI/ButtonGreen", 30);
  }

  // These buttons keep the same look in every state, and a tap always reaches a live scene, even
  // when there is nothing to undo or redo.
  void BuildCommands(GameObject* g) {
    TextButton("UndoBtn", g, kUndo, {115, 55}, {200, 84}, On([](EditorScene& s) { s.Undo(); }));
    TextButton("RedoBtn", g, kRedo, {325, 55}, {200, 84}, On([](EditorScene& s) { s.Redo(); }));
    uikit::AddLangLabel(uikit::AddAnimatedButton("SaveBtn", g, "UI/ButtonGreen", {0, 0}, {540, 55}, {200, 84},
                                                 On([](EditorScene& s) { s.Save(); })),
                        kSave, 36);
    uikit::AddLangLabel(uikit::AddAnimatedButton("PlayBtn", g, "UI/ButtonOrange", {0, 0}, {755, 55}, {200, 84},
                                                 On([](EditorScene& s) { s.StartPlay(); })),
                        kPlay, 36);
    uikit::AddLangLabel(uikit::AddAnimatedButton("TryBtn", g, "UI/ButtonBlue", {0, 0}, {965, 55}, {200, 84},
                                                 On([](EditorScene& s) { s.StartTrial(); })),
                        kTry, 36);
  }

  void BuildPlay(GameObject* g) {
    // The three status lines differ in name, height and font size. They start empty and get their
    // text from Refresh once a play is running.
    auto line = [g](const std::string& name, float y, int font) {
      auto* t = uikit::AddText(name, g, "", font, {0, 0}, {540, y}, {1000, 80});
      t->bold = true;
      t->raycastTarget = false;
      return engine::MakeHandle(t);
    };
    panel->playOutcome = line("PlayOutcome", 865, 56);
    for (size_t k = 0; k < panel->playStars.size(); ++k) {
      auto* star = uikit::AddImage("PlayStar" + std::to_string(k + 1), g, "Icons/StarEmpty", {0, 0},
                                   {460.0f + 80.0f * static_cast<float>(k), 785}, {70, 70});
      star->raycastTarget = false;
      panel->playStars[k] = engine::MakeHandle(star);
    }
    panel->playLimit = line("PlayLimit", 690, 44);
    panel->playScore = line("PlayScore", 600, 44);
    for (size_t i = 0; i < panel->playGoals.size(); ++i) {
      // The starting places are spread for four slots, at x 180, 420, 660 and 900. Refresh centres
      // them again for the number of goals the level really has.
      GameObject* slot = uikit::Group("PlayGoal" + std::to_string(i), g, {0, 0},
                                      {540.0f + (static_cast<float>(i) - 1.5f) * 240.0f, 480}, {236, 100});
      auto* icon = uikit::AddImage("Icon", slot, "Icons/Star", {0, 0.5f}, {38, 0}, {70, 70});
      icon->raycastTarget = false;
      auto* count = uikit::AddText("Count", slot, "", 30, {0, 0.5f}, {156, 0}, {160, 70}, uikit::kInk,
                                   engine::ui::TextAnchor::MiddleLeft);
      count->bold = true;
      count->raycastTarget = false;
      panel->playGoals[i] = {slot->handle(), engine::MakeHandle(icon), engine::MakeHandle(count)};
    }
    TextButton("RestartBtn", g, kRestart, {200, 200}, {300, 100}, On([](EditorScene& s) { s.RestartPlay(); }),
               "UI/ButtonOrange", 36);
    TextButton("StepBackBtn", g, kStepBack, {540, 200}, {300, 100}, On([](EditorScene& s) { s.StepBack(); }),
               "UI/ButtonBlue", 36);
    uikit::AddLangLabel(uikit::AddAnimatedButton("EditBtn", g, "UI/ButtonGreen", {0, 0}, {880, 200}, {300, 100},
                                                 On([](EditorScene& s) { s.BackToEditing(); })),
                        kEdit, 36);
  }

  // Under the trial's area: Cancel while the bots play, and the way back to editing.
  void BuildTrial(GameObject* g) {
    // Cancel and Edit keep their handles because Refresh hides the one and moves the other as the
    // trial starts and ends.
    engine::ui::Button* cancel = TextButton("CancelBtn", g, kCancel, {325, 55}, {300, 84},
                                            On([](EditorScene& s) { s.CancelTrial(); }), "UI/ButtonOrange", 36);
    panel->cancelButton = cancel->gameObject()->handle();
    auto* edit = uikit::AddAnimatedButton("TrialEditBtn", g, "UI/ButtonGreen", {0, 0}, {755, 55}, {300, 84},
                                          On([](EditorScene& s) { s.BackToEditing(); }));
    uikit::AddLangLabel(edit, kEdit, 36);
    panel->trialEditButton = edit->gameObject()->handle();
  }
};

// The panel component must exist before the builder, which writes its handles into it. Editing,
// play and trial get a group each under the same root, so switching modes means switching groups
// and nothing is rebuilt. The play and trial groups start hidden.
EditorPanel* EditorPanel::Build(GameObject* safe, EditorScene* scene) {
  GameObject* root = uikit::Fill(engine::ui::CreateUiObject("EditorPanel", safe));
  auto* panel = root->AddComponent<EditorPanel>();
  PanelBuilder b{panel, scene, engine::MakeHandle(scene)};
  engine::ui::Image* frame = uikit::AddImage("PanelFrame", root, "UI/PopupFrame", {0, 0}, {540, 470}, {1070, 950});
  frame->type = engine::ui::Image::Type::Sliced;
  frame->raycastTarget = true;  // taps on the panel never reach the board
  panel->frame = frame->gameObject()->handle();
  b.BuildHeader(root);
  GameObject* edit = uikit::Fill(engine::ui::CreateUiObject("Edit", root));
  b.BuildTools(edit);
  b.BuildSettings(edit);
  b.BuildCommands(edit);
  panel->editGroup = edit->handle();
  GameObject* play = uikit::Fill(engine::ui::CreateUiObject("Play", root));
  b.BuildPlay(play);
  play->SetActive(false);
  panel->playGroup = play->handle();
  GameObject* trialButtons = uikit::Fill(engine::ui::CreateUiObject("Trial", root));
  b.BuildTrial(trialButtons);
  trialButtons->SetActive(false);
  panel->trialGroup = trialButtons->handle();
  // From above the buttons to below the title, over the board: the trial's two tables and
  // its curve need the height (in the panel's frame alone its text came out at 12 units).
  GameObject* trial = uikit::Group("TrialArea", root, {0, 0}, {540, 958}, {1030, 1696});
  // The area covers y 110 to 1806, between the tops of the buttons at 97 and the bottom of the
  // title at 1828. It hangs under the root and not under the trial's buttons, so Refresh has to
  // switch it separately.
  trial->SetActive(false);
  panel->trialArea = trial->handle();
  return panel;
}

// Can be called at any time and repeatedly, since it derives what it shows from the scene and
// addKind. Visibility comes first, because it must be right even without a document; the level's
// values and then the play's follow. Handles are tested before use, so a widget that has gone is
// skipped.
void EditorPanel::Refresh(EditorScene& scene) {
  auto set = [](const engine::Handle<engine::ui::Text>& h, const std::string& text) {
    if (engine::ui::Text* t = h.get()) t->text = text;
  };
  const bool playing = scene.mode() == EditorScene::Mode::Play;
  const bool trying = scene.mode() == EditorScene::Mode::Trial;
  // Editing is what remains when neither play nor trial is on, so exactly one of the three groups
  // is visible.
  if (GameObject* g = editGroup.get()) g->SetActive(!playing && !trying);
  if (GameObject* g = playGroup.get()) g->SetActive(playing);
  if (GameObject* g = trialGroup.get()) g->SetActive(trying);
  if (GameObject* g = trialArea.get()) g->SetActive(trying);
  const TrialPanel* trial = scene.trial();
  // The trial mode outlasts the bots' run, so being in that mode is not enough: Cancel shows just
  // while the trial reports that it is running.
  const bool running = trying && trial && trial->Running();
  if (GameObject* c = cancelButton.get()) c->SetActive(running);
  // Edit stands alone in the middle once there is nothing to cancel.
  if (GameObject* e = trialEditButton.get()) engine::ui::RectOf(e)->anchoredPosition = {running ? 755.0f : 540.0f, 55};
  // The frame holds the trial's area too while trying.
  if (GameObject* f = frame.get()) {
    // The bottom edge stays at -5 in both layouts; the top goes from 945 to 1825 while trying.
    // Centre and height must change together for that.
    auto* r = engine::ui::RectOf(f);
    r->anchoredPosition = trying ? Vec2{540, 910} : Vec2{540, 470};
    r->sizeDelta = trying ? Vec2{1070, 1830} : Vec2{1070, 950};
  }

  LevelDocument* doc = scene.document();
  // Without a document there is no level to read. The reason goes into the notice, and the level's
  // widgets keep what they last showed.
  if (!doc) {
    set(notice, scene.openError());
    return;
  }
  const pq::Level& level = doc->level();
  set(levelLabel, Lang(kLevel) + std::to_string(level.id) + (doc->saved() ? "" : " *"));
  std::string problem = doc->Problem();
  // A message from the scene comes before a problem in the level, and that before the plain ready
  // text.
  std::string shown = !scene.notice().empty() ? scene.notice() : !problem.empty() ? problem : Lang(kReady);
  if (playing && scene.play() && scene.play()->regenerated()) shown = Lang(kRecoloured);
  if ((playing || trying) && scene.notice().empty()) shown = "";
  set(notice, shown);
  // An empty notice hides its strip too, so no bare bar is left across the board.
  if (engine::ui::Text* t = notice.get())
    if (GameObject* strip = t->gameObject()->parent()) strip->SetActive(!shown.empty());
  // The warning colour is for a message or a level problem; the ready text keeps the usual label
  // colour.
  if (engine::ui::Text* t = notice.get())
    t->color = !problem.empty() || !scene.notice().empty() ? engine::Color{1, 0.78f, 0.4f, 1} : uikit::kLabel;

  // Tools and mirror.
  int32_t k = static_cast<int32_t>(scene.tool);
  if (engine::ui::Image* mark = toolMark.get()) {
    // The position is copied from the button itself, so the mark follows if the tool grid is laid
    // out differently. A tool beyond the list leaves the mark where it is.
    if (GameObject* b = k < static_cast<int32_t>(toolButtons.size()) ? toolButtons[k].get() : nullptr)
      engine::ui::RectOf(mark->gameObject())->anchoredPosition = engine::ui::RectOf(b)->anchoredPosition;
  }
  set(mirrorLabel, Lang(kMirror) + "\n" + Lang(kMirrorOff + static_cast<int32_t>(scene.mirror)));

  // Settings.
  set(width.value, std::to_string(level.width));
  set(height.value, std::to_string(level.height));
  set(limitKind, Lang(level.limitType == pq::LimitType::Time ? kSeconds : kMoves));
  set(limit.value, std::to_string(level.limit));
  set(penalty.value, std::to_string(level.penalty));
  set(chance.value, std::to_string(level.collectableChance) + "%");
  set(score1.value, std::to_string(level.score1));
  set(score2.value, std::to_string(level.score2));
  set(score3.value, std::to_string(level.score3));
  // The cast must match the names used by the buttons: value c stands for "ColorBlock" + (c + 1).
  // A colour not in play is dimmed to a quarter of its opacity but stays tappable, so that it can
  // be switched on again.
  for (int32_t c = 0; c < 6; ++c) {
    bool in = std::find(level.availableColors.begin(), level.availableColors.end(),
                        static_cast<pq::ColorBlockType>(c)) != level.availableColors.end();
    if (engine::ui::Image* img = colours[c].get())
      img->color = in ? engine::Color::white() : engine::Color{1, 1, 1, 0.25f};
  }
  for (int32_t b = 0; b < 4; ++b)
    if (engine::ui::Image* img = offered[b].get())
      img->color =
          level.OffersBooster(static_cast<pq::BoosterType>(b)) ? engine::Color::white() : engine::Color{1, 1, 1, 0.25f};
  engine::Resources& res = engine::Engine::current().resources();
  // The button shows either the booster's picture or the word for none. The sprite is loaded even
  // while the picture is hidden.
  if (engine::ui::Image* icon = awardIcon.get()) {
    icon->gameObject()->SetActive(level.awardBoostersWithRemainingMoves);
    icon->sprite = res.LoadSprite(pq::kBoosterSprites[static_cast<int32_t>(level.awardedBoosterType)]);
  }
  set(awardLabel, level.awardBoostersWithRemainingMoves ? "" : Lang(kNone));

  // The goals are read in file form because GoalIcon and AmountMember work on that form, for the
  // level's goals and for the templates alike.
  pq::Json j = pq::LevelToJson(level);
  for (size_t i = 0; i < goals.size(); ++i) {
    GameObject* row = goals[i].group.get();
    if (!row) continue;
    // A row beyond the last goal is hidden and left with its old content.
    bool has = i < j["goals"].size();
    row->SetActive(has);
    if (!has) continue;
    const pq::Json& goal = j["goals"][i];
    if (engine::ui::Image* icon = goals[i].icon.get()) icon->sprite = res.LoadSprite(GoalIcon(goal));
    set(goals[i].value, std::to_string(goal.value(AmountMember(goal), 0)));
  }
  const GoalKind kind = GoalKinds()[static_cast<size_t>(addKind)];
  if (engine::ui::Image* icon = addKindIcon.get())
    icon->sprite = res.LoadSprite(kind.icon ? kind.icon : GoalIcon(kind.goal));

  // The play.
  if (const EditorPlay* p = scene.play(); p && playing) {
    const int32_t state = p->outcome() == EditorPlay::Outcome::Won    ? kWon
                          : p->outcome() == EditorPlay::Outcome::Lost ? kLost
                                                                      : kPlaying;
    set(playOutcome, Lang(state));
    // k counts from 0, so with 2 stars the first two are filled and the third stays empty.
    for (size_t k = 0; k < playStars.size(); ++k)
      if (engine::ui::Image* star = playStars[k].get())
        star->sprite = res.LoadSprite(static_cast<int32_t>(k) < p->stars() ? "Icons/Star" : "Icons/StarEmpty");
    set(playLimit, Lang(kLeft) + ": " + std::to_string(p->flow().currentLimit) + " " +
                       Lang(level.limitType == pq::LimitType::Time ? kSeconds : kMoves));
    set(playScore, Lang(kScore) + ": " + std::to_string(p->state().score));
    for (size_t i = 0; i < playGoals.size(); ++i) {
      GameObject* slot = playGoals[i].group.get();
      if (!slot) continue;
      // Slots beyond the level's goals are hidden, so those of a level with more goals do not
      // linger.
      slot->SetActive(i < level.goals.size());
      if (i >= level.goals.size()) continue;
      const float shown = static_cast<float>(std::min(level.goals.size(), playGoals.size()));
      // Centres the visible slots about x 540: a single goal sits at 540, two at 420 and 660,
      // three at 300, 540 and 780.
      engine::ui::RectOf(slot)->anchoredPosition = {540.0f + (static_cast<float>(i) - (shown - 1) / 2) * 240.0f, 480};
      const pq::Goal* goal = level.goals[i].get();
      // Both stay 0 for a goal of none of the three types below. The display caps the first
      // number, so 12 collected of 10 reads "10/10".
      int32_t done = 0, needed = 0;
      if (auto* g = dynamic_cast<const pq::ReachScoreGoal*>(goal)) {
        done = p->state().score;
        needed = g->score;
      } else if (auto* c = dynamic_cast<const pq::CollectBlockGoal*>(goal)) {
        // Find gives null for a block that has not been collected yet, which counts as 0.
        const int32_t* n = p->state().collectedBlocks.Find(c->blockType);
        done = n ? *n : 0;
        needed = c->amount;
      } else if (auto* b = dynamic_cast<const pq::CollectBlockerGoal*>(goal)) {
        const int32_t* n = p->state().collectedBlockers.Find(b->blockerType);
        done = n ? *n : 0;
        needed = b->amount;
      }
      // The picture comes from the file form and the numbers from the level object, so both lists
      // must hold the goals in the same order.
      if (engine::ui::Image* icon = playGoals[i].icon.get()) icon->sprite = res.LoadSprite(GoalIcon(j["goals"][i]));
      set(playGoals[i].value, std::to_string(std::min(done, needed)) + "/" + std::to_string(needed));
    }
  }
}

}  // namespace pqeditor
