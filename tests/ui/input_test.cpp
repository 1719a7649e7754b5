// Touches through the canvas: button events reach their bound operations with their arguments,
// hidden screens and covered buttons take nothing, Enter and Escape press the shown default and
// cancel buttons, and the floating joystick's axes from drags, its dead zone and release.
#include <gtest/gtest.h>

#include "platform/scene/object.h"
#include "platform/scene/scene_loader.h"
#include "platform/scene/world.h"
#include "platform/ui/input_driver.h"
#include "platform/ui/ui_system.h"
#include "probe.h"
#include "support/case_name.h"

namespace munch {
MUNCH_REGISTER_NAMED(test::UiProbe, UiProbe);

namespace {

using test::UiProbe;

// A start screen with a play button, a settings screen above it (hidden at load) with a close
// button, and a full-screen cover on top that does not take touches until the test turns it on.
const char* kScreens = R"({"objects": [
  {"name": "Probe", "id": "probe", "components": [{"type": "UiProbe", "id": "probeC"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Start", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
     "children": [
      {"name": "Play", "components": [{"type": "UIRect", "size": [300, 120], "anchoredPosition": [0, -200]},
          {"type": "Image", "sprite": "rounded"},
          {"type": "Button", "isDefault": true,
           "onDown": [{"target": "@probe", "op": "Record", "arg": "down"}],
           "onUp": [{"target": "@probe", "op": "Record", "arg": "up"}],
           "onClick": [{"target": "@probe", "op": "Record", "arg": "play"}, {"target": "@probeC", "op": "Ping"}]}],
       "children": [{"name": "Label", "components": [{"type": "UIRect", "size": [200, 50]}, {"type": "Image"}]}]}
    ]},
    {"name": "Settings", "active": false, "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
        {"type": "Image", "color": [0, 0, 0, 0.5]}], "children": [
      {"name": "Close", "components": [{"type": "UIRect", "size": [100, 100], "anchoredPosition": [0, -200]},
          {"type": "Image"}, {"type": "Button", "isCancel": true, "isDefault": true,
           "onClick": [{"target": "@probe", "op": "Record", "arg": "close"}]}]}
    ]}
  ]},
  {"name": "Cover", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [
    {"name": "Image", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
        {"type": "Image", "color": [1, 1, 1, 0], "raycastTarget": false}]}
  ]}
]})";

class ButtonFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadSceneText(world, kScreens, "screens.json");
        driver.Step();
        probe = world.Find("/Probe")->Get<UiProbe>();
        ASSERT_NE(probe, nullptr);
    }
    World world;
    InputDriver driver{world};
    UiProbe* probe = nullptr;
    const vec2 playPoint{360, 440};  // the play button's centre (640 - 200)
};

TEST_F(ButtonFixture, TapCallsDownUpAndClickWithTheirArguments) {
    driver.Tap(playPoint);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "up", "play", "ping"}));
}

TEST_F(ButtonFixture, TouchOnTheLabelReachesTheButtonBelowIt) {
    ASSERT_EQ(world.system<UISystem>()->HitTest(playPoint)->object, world.Find("/Canvas/Start/Play/Label"));
    driver.Tap(playPoint + vec2(90, 0));  // still on the label, off-centre
    EXPECT_EQ(probe->calls.size(), 4u);
}

TEST_F(ButtonFixture, ReleaseOutsideTheButtonIsNoClick) {
    driver.Press(playPoint);
    driver.Step();
    driver.MoveTo(vec2(360, 1000));
    driver.Step();
    driver.Release();
    driver.Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "up"}));
}

TEST_F(ButtonFixture, HiddenScreenTakesNoTouches) {
    // The settings screen's close button sits over the play button's spot... but it is hidden.
    driver.Tap(vec2(360, 440));
    EXPECT_EQ(probe->calls.back(), "ping");
    probe->calls.clear();
    world.Find("/Canvas/Settings")->SetActive(true);
    driver.Tap(vec2(360, 440));
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"close"}));
    probe->calls.clear();
    // Shown, its dimmed backdrop takes a touch beside the close button: the play button gets nothing.
    driver.Tap(vec2(360, 380));
    EXPECT_TRUE(probe->calls.empty());
}

TEST_F(ButtonFixture, FullScreenCoverTakesEveryTouch) {
    world.Find("/Cover/Image")->Get<Image>()->raycastTarget = true;
    for (vec2 p : {playPoint, vec2(5, 5), vec2(715, 1275)}) driver.Tap(p);
    EXPECT_TRUE(probe->calls.empty());
    driver.Key(Key::Enter);  // a key cannot reach a covered button either
    driver.Step();
    EXPECT_TRUE(probe->calls.empty());
}

TEST_F(ButtonFixture, EnterPressesTheShownDefaultButtonAndEscapeTheCancelButton) {
    driver.Key(Key::Enter);
    driver.Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"down", "up", "play", "ping"}));
    probe->calls.clear();
    world.Find("/Canvas/Settings")->SetActive(true);
    driver.Key(Key::Enter);  // the topmost shown default button: the settings close button
    driver.Step();
    driver.Key(Key::Escape);
    driver.Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"close", "close"}));
}

TEST_F(ButtonFixture, NonInteractableButtonSwallowsThePress) {
    world.Find("/Canvas/Start/Play")->Get<Button>()->interactable = false;
    driver.Tap(playPoint);
    EXPECT_TRUE(probe->calls.empty());
}

// ---------------------------------------------------------------- joystick

const char* kJoystick = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "JoystickPanel", "components": [
        {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 0.6], "size": [0, 0], "pivot": [0.5, 0]},
        {"type": "Image", "color": [1, 1, 1, 0]},
        {"type": "Joystick", "radius": 100, "background": "@base", "handle": "@knob"}], "children": [
      {"name": "Base", "id": "base", "components": [{"type": "UIRect", "size": [200, 200]}, {"type": "Image", "sprite": "ring"}],
       "children": [{"name": "Knob", "id": "knob", "components": [{"type": "UIRect", "size": [80, 80]},
           {"type": "Image", "sprite": "circle"}]}]}
    ]}
  ]}
]})";

struct DragCase {
    const char* name;
    vec2 from, to;
    vec2 axes;
};

class JoystickDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P(JoystickDrag, AxesFollowTheThumb) {
    const DragCase& c = GetParam();
    World world;
    LoadSceneText(world, kJoystick, "joystick.json");
    InputDriver driver(world);
    driver.Step();
    Object* base = world.Find("/Canvas/JoystickPanel/Base");
    EXPECT_FALSE(base->activeSelf());  // floating: hidden until a thumb lands
    driver.Drag(c.from, c.to, 3);
    EXPECT_TRUE(world.input().joystickActive);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), c.axes.x, 1e-4f) << c.name;
    EXPECT_NEAR(Input::GetAxis("Vertical"), c.axes.y, 1e-4f) << c.name;
    // The base appeared where the thumb landed; the knob stays within the radius.
    EXPECT_TRUE(base->activeSelf());
    EXPECT_NEAR(base->position().x, c.from.x, 1e-3f);
    EXPECT_NEAR(base->position().y, c.from.y, 1e-3f);
    const vec2 knob(world.Find("/Canvas/JoystickPanel/Base/Knob")->position());
    EXPECT_LE(glm::length(knob - c.from), 100.0f + 1e-3f);
    driver.Release();
    driver.Step();
    EXPECT_FALSE(world.input().joystickActive);
    EXPECT_EQ(Input::GetAxis("Horizontal"), 0.0f);
    EXPECT_FALSE(base->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(
    Drags, JoystickDrag,
    ::testing::Values(DragCase{"half right", {300, 300}, {350, 300}, {0.5f, 0.0f}},
                      DragCase{"full up", {300, 300}, {300, 400}, {0.0f, 1.0f}},
                      DragCase{"beyond the rim is clamped", {300, 300}, {0, 300}, {-1.0f, 0.0f}},
                      DragCase{"diagonal", {300, 300}, {330, 260}, {0.3f, -0.4f}},
                      DragCase{"inside the dead zone", {300, 300}, {306, 305}, {0.0f, 0.0f}},
                      DragCase{"just past the dead zone", {300, 300}, {311, 300}, {0.11f, 0.0f}}),
    test::ByName());

TEST(JoystickTest, TouchOutsideThePanelOrWithThePanelHiddenDoesNotEngage) {
    World world;
    LoadSceneText(world, kJoystick, "joystick.json");
    InputDriver driver(world);
    driver.Step();
    driver.Drag(vec2(300, 1000), vec2(350, 1000), 2);  // above the panel's top (60 % of 1280)
    EXPECT_FALSE(world.input().joystickActive);
    driver.Release();
    driver.Step();
    world.Find("/Canvas/JoystickPanel")->SetActive(false);
    driver.Drag(vec2(300, 300), vec2(350, 300), 2);
    EXPECT_FALSE(world.input().joystickActive);
    EXPECT_TRUE(Input::GetPointerHeld());  // the touch still counts as held for steering
}

TEST(JoystickTest, HidingThePanelMidDragReleasesTheStick) {
    World world;
    LoadSceneText(world, kJoystick, "joystick.json");
    InputDriver driver(world);
    driver.Step();
    driver.Drag(vec2(300, 300), vec2(380, 300), 2);
    ASSERT_TRUE(world.input().joystickActive);
    world.Find("/Canvas/JoystickPanel")->SetActive(false);
    EXPECT_FALSE(world.input().joystickActive);
    EXPECT_EQ(world.input().joystickAxes, vec2(0.0f));
}

}  // namespace
}  // namespace munch
