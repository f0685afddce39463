/*
 * Builds a small canvas by hand, asks the automation driver for its object tree as JSON and checks
 * what the tree says about each control. No frame is run in between, so the tree has to reflect
 * the components as they were just set.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "EngineTestSupport.h"
#include "engine/AutomationDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;
using nlohmann::json;

namespace {

class UiDescribeTest : public pqtest::EngineTest {
 protected:
  // Returns a copy of the first object with that name, so names in a test must be unique. If none
  // is found, the failure is recorded and an empty object returned; looking up a field in it gives
  // null, which then fails the comparison.
  json Node(const json& tree, const std::string& name) {
    for (const json& n : tree["objects"])
      if (n["name"] == name) return n;
    ADD_FAILURE() << "no node " << name;
    return json::object();
  }
};

TEST_F(UiDescribeTest, TreeShowsTextsFlagsSpritesAndValues) {
  GameObject* canvas = CreateCanvas("Canvas");
  GameObject* lives = CreateUiObject("LiveBtn", canvas);
  auto heart = std::make_shared<Sprite>();
  heart->name = "UI/Heart";
  lives->AddComponent<Image>()->sprite = heart;
  lives->AddComponent<Button>();
  auto* group = lives->AddComponent<CanvasGroup>();
  group->SetAlpha(0.6f);
  // The button itself stays interactable, so the false in the tree can only come from the group.
  group->interactable = false;
  GameObject* label = CreateUiObject("LiveTime", lives);
  label->AddComponent<Text>()->text = "Full";
  GameObject* bar = CreateUiObject("Bar", canvas);
  auto* fill = bar->AddComponent<Image>();
  // The fill amount is set on an image of type Filled; the text object below, having no image,
  // must have no such field.
  fill->type = Image::Type::Filled;
  fill->SetFillAmount(0.25f);
  GameObject* volume = CreateUiObject("Volume", canvas);
  volume->AddComponent<Slider>()->SetValue(0.5f);
  GameObject* lang = CreateUiObject("LangDrop", canvas);
  auto* drop = lang->AddComponent<Dropdown>();
  drop->AddOptions({"English", "简体中文"});
  drop->SetValue(1);

  AutomationDriver driver(E());
  json tree = driver.Handle(R"({"cmd":"tree"})");
  ASSERT_EQ(tree["ok"], true);
  json btn = Node(tree, "LiveBtn");
  EXPECT_EQ(btn["sprite"], "UI/Heart");
  EXPECT_EQ(btn["interactable"], false) << "locked by its canvas group";
  // A tolerance is needed because 0.6 stored as a float is not the same number as the double 0.6.
  EXPECT_NEAR(btn["alpha"].get<double>(), 0.6, 1e-6);
  // The object was given no size or place: it is 100 × 100 around the point (540, 960). A braced
  // list of name and value pairs becomes a JSON object, while the two plain strings in the options
  // check below become an array.
  EXPECT_EQ(btn["rect"], (json{{"x", 490}, {"y", 910}, {"w", 100}, {"h", 100}}));
  EXPECT_EQ(Node(tree, "LiveTime")["text"], "Full");
  EXPECT_NEAR(Node(tree, "Bar")["fill"].get<double>(), 0.25, 1e-6);
  EXPECT_FALSE(Node(tree, "LiveTime").contains("fill"));
  EXPECT_NEAR(Node(tree, "Volume")["value"].get<double>(), 0.5, 1e-6);
  EXPECT_EQ(Node(tree, "LangDrop")["value"], 1);
  EXPECT_EQ(Node(tree, "LangDrop")["options"], (json{"English", "简体中文"}));
}

}  // namespace
