// The desk's mouse and keys as the phone's fingers and keys, without a window: what a press
// lands on, clicks and typing, the wheel's pinch, the floor under the camera, the system
// browser's bar state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/desktop/desktop_floor.h"
#include "app/desktop/ui_pointer.h"
#include "app/desktop/window_input.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "platform/host/host_browser.h"
#include "platform/settings.h"

namespace {

// Feeds made-up window events to the app's input layer and checks what the engine then sees as
// touches, keys and clicks. The fixture builds a small scene in code, and each poll hands its
// events over before running a frame, so the scene can react in that same frame. Button and field
// listeners write into the fixture's own members, which the tests read back. Events use window
// pixels counted from the bottom left, and the layout has two units per pixel, so layout (540,
// 1500) is pressed at (270, 750). The last two tests need no scene.
constexpr glm::ivec2 kScreen{540, 960};  // half the reference: 0.5 pixels per layout unit

// A screen with a "Scan" button, an input field, and a "Cover" panel over the lower half that
// hides a "Hidden" button; plus a camera 1.4 above the origin looking ahead, 20 degrees down.
struct DeskWorld : ::testing::Test {
    // Members are destroyed in reverse order, so the strings that the scene's listeners write to
    // are declared before the runtime and outlive it.
    std::vector<std::string> clicks;
    std::string edited;
    engine::Runtime runtime;
    // Built from the runtime's scenes and input, so it must stay below runtime: members are
    // initialised in the order they are declared.
    app::WindowInput input{runtime.scenes(), runtime.input()};

    void SetUp() override {
        // The name has to be registered before LoadScene can ask for it; the scene is built by
        // code, so no scene file is involved.
        runtime.scenes().Register("Desk", [this](engine::Scene& scene) { Build(scene); });
        runtime.scenes().LoadScene("Desk");
        runtime.Frame();
    }

    engine::GameObject& Element(engine::Scene& scene, engine::GameObject& parent,
                                const std::string& name, glm::vec2 centre, glm::vec2 size) {
        engine::GameObject& object = scene.CreateGameObject(name, &parent.transform());
        // Both anchors sit at the parent's lower-left corner and the pivot at the element's
        // middle, so centre is a plain distance from that corner. Scan, centred on (540, 1500) and
        // 400 by 100, covers pixels 170 to 370 across and 725 to 775 up.
        object.AddComponent<engine::ui::RectTransform>().Place({0, 0}, {0, 0}, {0.5f, 0.5f}, size,
                                                               centre);
        object.AddComponent<engine::ui::Image>();
        return object;
    }

    void Build(engine::Scene& scene) {
        engine::GameObject& canvas = scene.CreateGameObject("Canvas");
        canvas.AddComponent<engine::ui::Canvas>();
        engine::GameObject& scan = Element(scene, canvas, "Scan", {540, 1500}, {400, 100});
        scan.AddComponent<engine::ui::Button>().onClick.AddListener(
            [this] { clicks.push_back("Scan"); });
        // The text sits on a child object, not on the button itself, and the control listing is
        // expected to find it there as the button's label.
        scene.CreateGameObject("Label", &scan.transform())
            .AddComponent<engine::ui::Text>()
            .SetTextWithoutNotify("Scan a page");
        engine::GameObject& field = Element(scene, canvas, "Field", {540, 1200}, {400, 100});
        field.AddComponent<engine::ui::InputField>().onEndEdit.AddListener(
            [this](const std::string& text) { edited = text; });
        engine::GameObject& hidden = Element(scene, canvas, "Hidden", {540, 400}, {400, 100});
        hidden.AddComponent<engine::ui::Button>().onClick.AddListener(
            [this] { clicks.push_back("Hidden"); });
        // Created after Hidden, so it lies on top of it. It spans pixels 0 to 540 across and 0 to
        // 480 up, which takes in Hidden at (270, 200) and leaves Scan and Field free. It has an
        // image but no button, so a press on it has nothing to click.
        Element(scene, canvas, "Cover", {540, 480}, {1080, 960});
        engine::GameObject& camera = scene.CreateGameObject("Camera");
        camera.AddComponent<engine::Camera>();
        // The floor test computes with this height and the tilt below; changing either one moves
        // its expected distance.
        camera.transform().SetLocalPosition({0.0f, 1.4f, 0.0f});
        camera.transform().SetLocalEulerAngles({20.0f, 0.0f, 0.0f});
    }

    // One poll's events, then frames until the fingers' queued phases have been seen.
    void Poll(std::vector<app::WindowEvent> events, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // The events go in with the first frame and later frames get an empty feed, so a press
            // is not sent twice while the queued phases play out.
            input.Feed(i == 0 ? events : std::vector<app::WindowEvent>{}, kScreen);
            runtime.Frame();
        }
    }
    static app::WindowEvent Pointer(app::WindowEvent::Kind kind, glm::vec2 at, int button = 0) {
        app::WindowEvent event;
        event.kind = kind;
        event.position = at;
        event.button = button;
        return event;
    }
    // Press and release arrive in one poll, but a touch shows one phase per frame, so two frames
    // are needed: Began in the first, Ended in the second.
    void ClickAt(glm::vec2 at) {
        Poll({Pointer(app::WindowEvent::Kind::PointerDown, at),
              Pointer(app::WindowEvent::Kind::PointerUp, at)},
             2);
    }
};

using Kind = app::WindowEvent::Kind;

// Asks the hit test directly, with no events fed. A covered press is reported through its own flag
// and a null button, so a caller can tell a panel in the way from a control.
TEST_F(DeskWorld, APressReachesTheTopmostControlAndOnlyReachableControlsAreListed) {
    const glm::vec2 screen(kScreen);
    EXPECT_NE(app::FindPointerTarget(runtime.scenes(), {270, 750}, screen).button, nullptr);
    EXPECT_NE(app::FindPointerTarget(runtime.scenes(), {270, 600}, screen).field, nullptr);
    const app::PointerTarget covered = app::FindPointerTarget(runtime.scenes(), {270, 200}, screen);
    EXPECT_TRUE(covered.covered);
    EXPECT_EQ(covered.button, nullptr);  // the panel over "Hidden" takes the press

    std::vector<std::string> listed;
    for (const app::ControlPlace& place : app::ListControls(runtime.scenes(), screen))
        listed.push_back(place.name + "=" + place.label);
    // Hidden is missing because Cover lies over it, and Field has an empty label because it has no
    // text child. The comparison also fixes the order, which here is the order of creation.
    EXPECT_EQ(listed, (std::vector<std::string>{"Scan=Scan a page", "Field="}));
    const app::ControlPlace scan = app::ListControls(runtime.scenes(), screen).front();
    EXPECT_FLOAT_EQ(scan.top_left.x, 170.0f);  // from the window's top-left corner
    // The listing measures y downwards although presses measure it upwards: the button's top edge
    // is at 775 from the bottom, and 960 - 775 = 185.
    EXPECT_FLOAT_EQ(scan.top_left.y, 185.0f);
    EXPECT_FLOAT_EQ(scan.size.x, 200.0f);
}

// Press and release go in separate polls here so that each phase can be read after its own frame.
// The click is expected with the release, not with the press.
TEST_F(DeskWorld, AClickIsAPressAndReleaseOnOneControlAndTheFirstFingerSeesBothPhases) {
    Poll({Pointer(Kind::PointerDown, {270, 750})});
    ASSERT_EQ(runtime.input().TouchCount(), 1);
    EXPECT_EQ(runtime.input().GetTouch(0).phase, engine::TouchPhase::Began);
    EXPECT_TRUE(clicks.empty());
    // Two pixels right and one up is still inside the button's 200 by 50 pixels, so a small slip
    // between press and release keeps the click.
    Poll({Pointer(Kind::PointerUp, {272, 751})});
    EXPECT_EQ(runtime.input().GetTouch(0).phase, engine::TouchPhase::Ended);
    EXPECT_EQ(clicks, std::vector<std::string>{"Scan"});

    // Pressed on the button, dragged off and released elsewhere: no click.
    Poll({Pointer(Kind::PointerDown, {270, 750}), Pointer(Kind::PointerMove, {270, 900}),
          Pointer(Kind::PointerUp, {270, 900})},
         3);
    // A press on the panel that covers "Hidden" clicks nothing either.
    ClickAt({270, 200});
    // Still the single entry from the first click, so neither the drag off the button nor the
    // press on the panel added one.
    EXPECT_EQ(clicks, std::vector<std::string>{"Scan"});
}

TEST_F(DeskWorld, TypingGoesToTheFocusedFieldAndReturnEndsTheEdit) {
    // Typed characters need a focused field, and the click on Field gives it the focus.
    ClickAt({270, 600});
    app::WindowEvent key;
    key.kind = Kind::Character;
    std::vector<app::WindowEvent> typed;
    for (char32_t c : std::u32string(U"caf\u00e9!")) {
        key.character = c;
        typed.push_back(key);
    }
    app::WindowEvent backspace;
    backspace.kind = Kind::Key;
    backspace.key = app::WindowKey::Backspace;
    // Removes the "!" typed just before, which leaves the four characters of the expected text.
    typed.push_back(backspace);
    app::WindowEvent enter = backspace;
    enter.key = app::WindowKey::Return;
    typed.push_back(enter);
    key.character = U'x';
    typed.push_back(key);  // after Return: the field no longer has the focus
    Poll(typed);
    // The é is one character event but two bytes in the result, as the field hands its text over
    // in UTF-8. The x sent after Return in the same poll is not part of it.
    EXPECT_EQ(edited, "caf\xc3\xa9");
}

TEST_F(DeskWorld, EscapeIsTheBackKeyAndF2TurnsTheDevice) {
    app::WindowEvent escape;
    escape.kind = Kind::Key;
    escape.key = app::WindowKey::Escape;
    Poll({escape});
    EXPECT_TRUE(runtime.input().GetKeyDown(engine::KeyCode::Escape));
    // The same event serves as the release; left at its default, pressed counts as a press, as the
    // key-down check above shows.
    escape.pressed = false;
    Poll({escape}, 2);
    EXPECT_TRUE(runtime.input().GetKeyUp(engine::KeyCode::Escape));

    app::WindowEvent turn;
    turn.kind = Kind::Key;
    turn.key = app::WindowKey::Orientation;
    std::vector<engine::DeviceOrientation> seen;
    for (int i = 0; i < 3; ++i) {
        // No release is sent between the turns, so each press event turns the device one step:
        // left, right, then back to portrait.
        Poll({turn});
        seen.push_back(runtime.input().deviceOrientation());
    }
    EXPECT_EQ(seen,
              (std::vector<engine::DeviceOrientation>{engine::DeviceOrientation::LandscapeLeft,
                                                      engine::DeviceOrientation::LandscapeRight,
                                                      engine::DeviceOrientation::Portrait}));
}

TEST_F(DeskWorld, AWheelNotchIsATwoFingerPinchAndARightDragMovesTheSecondFinger) {
    app::WindowEvent wheel = Pointer(Kind::Scroll, {270, 480});
    wheel.scroll = 1.0f;
    std::vector<float> distances;
    std::vector<engine::TouchPhase> phases;
    // Feeds and runs frames by hand instead of through Poll, because the fingers must be read
    // after each of the three frames that a single notch takes.
    input.Feed({wheel}, kScreen);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            input.Feed({}, kScreen);
        runtime.Frame();
        // Checked in every round, before the touches are read by index.
        ASSERT_EQ(runtime.input().TouchCount(), 2);
        distances.push_back(glm::distance(runtime.input().GetTouch(0).position,
                                          runtime.input().GetTouch(1).position));
        phases.push_back(runtime.input().GetTouch(1).phase);
    }
    EXPECT_EQ(phases,
              (std::vector<engine::TouchPhase>{engine::TouchPhase::Began, engine::TouchPhase::Moved,
                                               engine::TouchPhase::Ended}));
    EXPECT_GT(distances[1], distances[0]);  // away from the reader spreads the fingers

    // Button 1 is the right one. Press and move go in separate polls, so the second finger has
    // begun before it is moved.
    Poll({Pointer(Kind::PointerDown, {100, 100}, 1)});
    Poll({Pointer(Kind::PointerMove, {100, 160}, 1)});
    ASSERT_EQ(runtime.input().TouchCount(), 2);
    EXPECT_EQ(runtime.input().GetTouch(0).position, glm::vec2(100, 100));  // the first stays
    // The second finger follows the pointer at a sideways distance of 120 pixels: 100 + 120 = 220
    // across, and 160 up like the pointer itself.
    EXPECT_EQ(runtime.input().GetTouch(1).position, glm::vec2(220, 160));
}

TEST_F(DeskWorld, TheFloorLiesItsHeightBelowTheCameraWhereverTheRayMeetsIt) {
    platform::SimArGroundPlane plane;
    const app::DesktopFloor floor(runtime.scenes(), plane, 1.4);
    // The middle of the screen looks straight along the camera's axis, so this ray has exactly the
    // camera's 20 degree tilt.
    const auto centre = floor.FloorAt(glm::vec2(kScreen) * 0.5f, kScreen);
    // An empty result means that the ray misses the floor, so this has to stop the test before the
    // position is read.
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->position.y, 0.0f, 1e-4f);
    // Looking 20 degrees down from 1.4 above the floor: 1.4 / tan 20 ahead.
    EXPECT_NEAR(glm::length(glm::vec2(centre->position.x, centre->position.z)), 3.8465f, 1e-3f);
    // The top of the screen looks 10 degrees above the horizon (the view is 60 degrees high).
    EXPECT_FALSE(floor.FloorAt({270, 959}, kScreen));
}

TEST(HostBrowser, AnAllowedPageOpensUntilTheBarIsPressedARefusedOneNeverOpens) {
    platform::HostUrlOpener opener("true");  // a program that opens nothing
    platform::HostBrowser browser(opener);
    // The refused address comes first, while nothing is open, so an open state afterwards can come
    // from the second address alone.
    browser.Open("javascript:alert(1)", {});
    EXPECT_FALSE(browser.IsOpen());
    browser.Open("https://shop.lumora-ar.example/subscribe/", {.page_title = "Subscribe"});
    EXPECT_TRUE(browser.IsOpen());
    EXPECT_EQ(browser.Title(), "Subscribe");
    browser.Close();
    EXPECT_FALSE(browser.IsOpen());
    // Waits for the program started by the accepted page, so that the test does not leave it
    // running behind.
    opener.WaitForChildren();
}

// The height is written as a string in the JSON and read as a number. Zero and negative numbers
// are refused along with text, so a height that gets through is above zero.
TEST(FloorHeightSetting, DefaultsToOnePointFourAndRefusesWhatIsNoLength) {
    EXPECT_DOUBLE_EQ(platform::Settings::Defaults().FloorHeight(), 1.4);
    EXPECT_DOUBLE_EQ(platform::Settings::FromJsonText(R"({"floor_height": "0.9"})").FloorHeight(),
                     0.9);
    // "1.4m" shows that a leading number is not enough, and "nan" is a word that common number
    // parsers accept although it is no length.
    for (const char* bad : {"", "tall", "-1", "0", "1.4m", "nan"})
        EXPECT_THROW(
            platform::Settings::FromJsonText(std::string(R"({"floor_height": ")") + bad + "\"}"),
            platform::SettingsError)
            << bad;
}

}  // namespace
