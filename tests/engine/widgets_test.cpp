// Widget models, tweens, input edges and world events as a scenario would observe them.
#include <gtest/gtest.h>

#include "engine/animator.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_snap.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"

namespace engine {
namespace {

// Drives widget models, the animator, tweens, input and world events through one Runtime and
// checks what listeners and getters report. Widget calls take effect at once, so those tests need
// no frames; tweens, fed input and destruction are observed after Advance or Frame. Listeners
// record into local variables captured by reference, which makes both the order and the number of
// notifications comparable.
class WidgetTest : public ::testing::Test {
  protected:
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
};

TEST_F(WidgetTest, ButtonClickRunsListenersThroughTheFailureBoundary) {
    // Created before the click so that it is listening when the failing listener's error is
    // logged.
    LogCapture log;
    GameObject& object = scene.CreateGameObject("btnClose");
    auto& button = object.AddComponent<ui::Button>();
    std::vector<std::string> calls;
    button.onClick.AddListener([&] { calls.push_back("first"); });
    // The throw is caught per listener: it becomes one log line naming the object and the event,
    // the third listener still runs, and Click still returns true.
    button.onClick.AddListener([&]() { throw std::runtime_error("bad state"); });
    button.onClick.AddListener([&] { calls.push_back("third"); });

    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("Exception in btnClose.onClick: bad state"));
}

TEST_F(WidgetTest, ButtonRefusesClicksWhenNotInteractable) {
    GameObject& panel = scene.CreateGameObject("panel");
    GameObject& object = scene.CreateGameObject("btn", &panel.transform());
    auto& button = object.AddComponent<ui::Button>();
    int clicks = 0;
    button.onClick.AddListener([&] { ++clicks; });

    // Three separate conditions can refuse a click: the button's own flag, an inactive ancestor
    // and a CanvasGroup above it. Each is restored before the next is tried, so every refusal has
    // a single cause, and only the final click is counted.
    button.interactable = false;
    EXPECT_FALSE(button.Click());
    button.interactable = true;
    panel.SetActive(false);
    EXPECT_FALSE(button.Click());
    panel.SetActive(true);
    auto& group = panel.AddComponent<ui::CanvasGroup>();
    group.interactable = false;
    EXPECT_FALSE(button.Click());
    group.interactable = true;
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, WorldEventsReportWhatTheScreenShows) {
    std::vector<std::string> events;
    runtime.events().OnActiveChanged([&](GameObject& o, bool active) {
        events.push_back(o.name() + (active ? " shown" : " hidden"));
    });
    runtime.events().OnTextSet([&](GameObject& o, std::string_view text) {
        events.push_back(o.name() + " = " + std::string(text));
    });
    runtime.events().OnTriggerFired([&](GameObject& o, std::string_view t) {
        events.push_back(o.name() + " ! " + std::string(t));
    });

    GameObject& panel = scene.CreateGameObject("panel_Alert");
    panel.SetActive(true);  // no change, no report
    panel.SetActive(false);
    scene.CreateGameObject("txtTitle").AddComponent<ui::Text>().SetText("Attention");
    auto& password = scene.CreateGameObject("inputPassword").AddComponent<ui::InputField>();
    // Set before the text, so the event carries one asterisk per character, seven for this value,
    // while the field itself keeps what was typed.
    password.contentType = ui::ContentType::Password;
    password.SetText("hunter2");
    scene.CreateGameObject("BlueOut").AddComponent<Animator>().SetTrigger("Show");

    EXPECT_EQ(events, (std::vector<std::string>{"panel_Alert hidden", "txtTitle = Attention",
                                                "inputPassword = *******", "BlueOut ! Show"}));
    EXPECT_EQ(password.text(), "hunter2");
}

TEST_F(WidgetTest, InputFieldToggleScrollSnapAndAnimatorModels) {
    auto& field = scene.CreateGameObject("inputEmail").AddComponent<ui::InputField>();
    std::vector<std::string> seen;
    field.onValueChanged.AddListener([&](const std::string& t) { seen.push_back("changed " + t); });
    field.onEndEdit.AddListener([&](const std::string& t) { seen.push_back("end " + t); });
    field.SetText("a@b.c");
    // Setting the same text again is not a change, so onValueChanged stays quiet; EndEdit then
    // reports the current text once.
    field.SetText("a@b.c");
    field.EndEdit();
    EXPECT_EQ(seen, (std::vector<std::string>{"changed a@b.c", "end a@b.c"}));

    auto& toggle = scene.CreateGameObject("toggle").AddComponent<ui::Toggle>();
    int changes = 0;
    toggle.onValueChanged.AddListener([&](bool) { ++changes; });
    // Click turns the toggle on and gives the one notification. SetIsOn(true) finds it already on,
    // and the last call switches it off silently.
    toggle.Click();
    toggle.SetIsOn(true);
    toggle.SetIsOnWithoutNotify(false);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(toggle.isOn());

    auto& snap = scene.CreateGameObject("ScrollSnapGroup").AddComponent<ui::ScrollSnap>();
    snap.SetPageCount(3);
    snap.GoToScreen(1);
    EXPECT_EQ(snap.CurrentPage(), 1);
    // Pages count from 0, so with three pages a request for 9 is clamped to 2.
    snap.GoToScreen(9);
    EXPECT_EQ(snap.CurrentPage(), 2);

    auto& animator = scene.CreateGameObject("scanLine").AddComponent<Animator>();
    animator.SetTrigger("Hide");
    animator.SetTrigger("Show");
    // Resetting clears the pending trigger but not the record of what was fired.
    animator.ResetTrigger("Hide");
    EXPECT_EQ(animator.Triggers(), (std::vector<std::string>{"Hide", "Show"}));
    EXPECT_EQ(animator.LastTrigger(), "Show");
    EXPECT_FALSE(animator.IsTriggerSet("Hide"));
    // The record keeps the most recent triggers only; the count keeps them all.
    for (std::size_t i = 0; i < Animator::kHistory + 10; ++i)
        animator.SetTrigger(i % 2 ? "Show" : "Hide");
    EXPECT_EQ(animator.Triggers().size(), Animator::kHistory);
    // The two triggers fired before the loop plus the loop's kHistory + 10 make kHistory + 12.
    EXPECT_EQ(animator.FiredCount(), Animator::kHistory + 12);
    // The loop's last index is kHistory + 9, which is odd, and so "Show", as long as kHistory is
    // even.
    EXPECT_EQ(animator.LastTrigger(), "Show");
}

TEST_F(WidgetTest, RotateToAppliedEveryFrameConvergesOnTimeTheShortWay) {
    struct TurnsEveryFrame : Component {
        glm::vec3 target{0, 0, -90};
        // Asks for the same turn on every frame. A repeated request with an unchanged target must
        // let the running tween go on; restarting it each time would keep the end half a second
        // away.
        void Update() override { runtime().tweens().RotateTo(transform(), target, 0.5f); }
    };
    GameObject& logo = scene.CreateGameObject("ARlogo");
    auto& turner = logo.AddComponent<TurnsEveryFrame>();
    runtime.Advance(0.25);
    const float halfway = logo.transform().localEulerAngles().z;
    EXPECT_LT(halfway, -45.0f) << "ease-out: past the middle at half time";
    EXPECT_GT(halfway, -90.0f);
    // Brings the total to 0.55 seconds, just past the 0.5 second duration, and the angle must then
    // be exactly the target, not merely near it.
    runtime.Advance(0.3);
    EXPECT_FLOAT_EQ(logo.transform().localEulerAngles().z, -90.0f);

    turner.target = {0, 0, 90};  // re-target: replaces the running turn
    runtime.Advance(0.6);
    EXPECT_FLOAT_EQ(logo.transform().localEulerAngles().z, 90.0f);

    // The component would go on steering towards its own target, so it is destroyed, and a frame
    // run, before the angle is set by hand.
    Destroy(turner);
    runtime.Frame();
    logo.transform().SetLocalEulerAngles({0, 0, 350});
    // From 350 to 10 the short way is 20 degrees forward, so the angle climbs past 360 towards 370
    // instead of falling through 180.
    runtime.tweens().RotateTo(logo.transform(), {0, 0, 10}, 0.5f);
    runtime.Advance(0.25);
    const float z = logo.transform().localEulerAngles().z;
    EXPECT_TRUE(z > 350.0f && z < 370.0f) << "turned through 0, not back round: " << z;

    // Only half of the 0.5 second turn has run, so the tween ends here because its target is gone,
    // not because it finished.
    Destroy(logo);
    runtime.Frame();
    runtime.Frame();
    EXPECT_EQ(runtime.tweens().ActiveCount(), 0u);
}

TEST_F(WidgetTest, InputEdgesLastOneFrame) {
    Input& input = runtime.input();
    // Press and release both arrive before the frame. The release edge must still be seen,
    // although the key no longer counts as held.
    input.FeedKey(KeyCode::Escape, true);
    input.FeedKey(KeyCode::Escape, false);
    input.FeedTouch({1, {10, 20}, {0, 0}, TouchPhase::Began, 1});
    runtime.Frame();
    EXPECT_TRUE(input.GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(input.GetKey(KeyCode::Escape));
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);

    // Nothing new is fed, so the key edge expires, while the touch stays down and its phase moves
    // from Began to Stationary.
    runtime.Frame();
    EXPECT_FALSE(input.GetKeyUp(KeyCode::Escape));
    ASSERT_EQ(input.TouchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);

    // An ended touch stays visible for one frame so that its end can be seen, and is dropped on
    // the next.
    input.FeedTouch({1, {12, 20}, {2, 0}, TouchPhase::Ended, 1});
    runtime.Frame();
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    runtime.Frame();
    EXPECT_EQ(input.TouchCount(), 0);

    input.SetDeviceOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(input.deviceOrientation(), DeviceOrientation::LandscapeLeft);
}

}  // namespace
}  // namespace engine
