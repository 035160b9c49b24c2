// The intro overlay's delayed camera switches, the intro movie, the sound effects and the
// tap-to-animate behaviour, and the simulated player's scripts.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/pref_keys.h"
#include "engine/animator.h"
#include "engine/physics.h"
#include "engine/runtime.h"
#include "platform/sim/sim_video_player.h"
#include "tests/support/world.h"
#include "video/audio_manager.h"
#include "video/intro.h"
#include "video/play_intro.h"
#include "video/script_play.h"

namespace {

// Exercises the intro overlay, the intro movie, named sounds and taps against the started app,
// with the world clock deciding when delayed actions fall due. Overlay tests call show or hide,
// advance time around the delay and look at the simulated tracker's camera. Movie, sound and tap
// tests add their own objects to a scene and let frames run their components. The last test uses
// no world: it steps a simulated player by hand with its own clock.
class IntroWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world.Start();
        world.Frame();
        // Switched on explicitly, so a camera found off later must have been turned off by the
        // overlay.
        world.device().tracker.EnableCamera();
    }
    Intro& intro() { return *world.Object("IntroObject").GetComponent<Intro>(); }
    bool CameraOn() { return world.device().tracker.IsCameraEnabled(); }
    test_support::World world;
};

TEST_F(IntroWorld, ShowTurnsTheCameraOffAfterThreeTenths) {
    intro().showIntroscreen();
    EXPECT_EQ(intro().IntroAnimation->LastTrigger(), "show");
    // Checks on both sides of the delay: still on at 0.25 s, off at 0.35 s.
    world.Advance(0.25);
    EXPECT_TRUE(CameraOn());
    world.Advance(0.1);
    EXPECT_FALSE(CameraOn());
}

TEST_F(IntroWorld, HideThenShowWithinTheDelayLeavesTheCameraOffAndPlaysStartScanOnce) {
    intro().showIntroscreen();  // the overlay's own control hides it
    world.Advance(0.5);
    intro().hideIntroscreen();
    world.Advance(0.1);
    // Comes 0.1 s after the hide, while the hide's delayed switch-on is still pending. The later
    // request must win, so the camera is still off a second later.
    intro().showIntroscreen();
    world.Advance(1.0);
    EXPECT_FALSE(CameraOn());
    EXPECT_EQ(world.device().audio.Played(), std::vector<std::string>{"StartScan"});
    // The default of 1 stands for a first run, so reading 0 proves that the dismissal was stored.
    EXPECT_EQ(world.prefs().GetInt(pref_keys::kFirstTime, 1), 0);
}

TEST_F(IntroWorld, ShowThenHideLeavesTheCameraOn) {
    intro().showIntroscreen();
    world.Advance(0.1);
    // The show's switch-off would fall due at 0.3 s. Hiding at 0.1 s has to keep it from leaving
    // the camera off.
    intro().hideIntroscreen();
    world.Advance(1.0);
    EXPECT_TRUE(CameraOn());
}

TEST_F(IntroWorld, ResetFirstTimeForgetsTheDismissal) {
    intro().hideIntroscreen();
    intro().ResetFirstTime();
    // Default and expected value are both 1, so a removed key and a stored 1 pass alike.
    EXPECT_EQ(world.prefs().GetInt(pref_keys::kFirstTime, 1), 1);
}

TEST_F(IntroWorld, IntroMovieHandsOverToTheScanner) {
    auto& scene = world.runtime().scenes().CreateScene("Intro");
    // Nothing else is called: the component plays the movie and loads the scanner by itself once
    // frames run.
    scene.CreateGameObject("PlayIntro").AddComponent<PlayIntro>();
    world.Advance(0.1);
    EXPECT_TRUE(world.log.Contains("streamVideo videoplayback.mp4"));
    EXPECT_EQ(world.device().device.movies_played, std::vector<std::string>{"videoplayback.mp4"});
    const auto& set = world.device().device.screen_orientations_set;
    EXPECT_NE(std::find(set.begin(), set.end(), platform::ScreenOrientation::AutoRotation),
              set.end());
    EXPECT_EQ(world.runtime().scenes().ActiveScene().name(), "Main");
}

TEST_F(IntroWorld, FirstSoundOfTheNameIsPlayedAndUnknownNamesAreQuiet) {
    auto& scene = world.runtime().scenes().ActiveScene();
    world.runtime().BeginSceneBuild();  // the sounds are set up before the manager wakes
    auto& manager = scene.CreateGameObject("Sounds").AddComponent<AudioManager>();
    for (const char* clip : {"first.wav", "second.wav"}) {
        Sound sound;
        sound.name = "StartScan";
        sound.clip = clip;
        manager.sounds.push_back(sound);
    }
    world.runtime().EndSceneBuild();
    manager.Play("StartScan");
    // Names are matched by exact case, so this call plays nothing and raises no error.
    manager.Play("startscan");
    EXPECT_EQ(world.device().audio.Played(), std::vector<std::string>{"first.wav"});
}

TEST_F(IntroWorld, TapOnAnyColliderInRangeFiresStart) {
    auto& scene = world.runtime().scenes().ActiveScene();
    auto& model = scene.CreateGameObject("model");
    auto& animator = model.AddComponent<engine::Animator>();
    // The animator and the script sit on an object without a collider, and the tap lands on a
    // separate box, so a hit on any collider counts.
    model.AddComponent<ScriptPlay>();
    auto& box = scene.CreateGameObject("box");  // straight ahead of the AR camera
    box.transform().SetLocalPosition({0, 0, 10});
    box.AddComponent<engine::BoxCollider>();
    auto& far_box = scene.CreateGameObject("farBox");
    // About 212 units away (150 up and 150 ahead), so even its near side, 5 units closer, is out
    // of reach.
    far_box.transform().SetLocalPosition({0, 150, 150});
    far_box.AddComponent<engine::SphereCollider>().radius = 5;
    world.Frame();

    auto& input = world.runtime().input();
    // Press and release each get a frame of their own; without the second one the next tap would
    // not be seen as a new press.
    const auto tap = [&](glm::vec2 at) {
        input.FeedPointerPosition(at);
        input.FeedPointerButton(0, true);
        world.Frame();
        input.FeedPointerButton(0, false);
        world.Frame();
    };
    tap({540, 960});  // the middle of the screen: the box
    EXPECT_EQ(animator.Triggers(), std::vector<std::string>{"start"});
    tap({1079, 1919});  // a corner: toward the far sphere, beyond 100 units
    tap({0, 0});        // nothing there
    EXPECT_EQ(animator.Triggers().size(), 1u);

    // Only the primary pointer taps: a second finger landing on the box while the first one
    // rests elsewhere fires nothing; the first finger landing on it does.
    const auto touch = [&](int finger, glm::vec2 at, engine::TouchPhase phase) {
        input.FeedTouch({finger, at, {}, phase, 1});
    };
    touch(0, {0, 0}, engine::TouchPhase::Began);
    world.Frame();
    touch(1, {540, 960}, engine::TouchPhase::Began);
    world.Frame();
    EXPECT_EQ(animator.Triggers().size(), 1u);
    touch(0, {0, 0}, engine::TouchPhase::Ended);
    touch(1, {540, 960}, engine::TouchPhase::Ended);
    // Lets both lifted fingers leave the input state before finger 0 lands again as the primary
    // pointer.
    world.Frame();
    world.Frame();
    touch(0, {540, 960}, engine::TouchPhase::Began);
    world.Frame();
    // One trigger from the button tap and one from the first finger; the second finger added none.
    EXPECT_EQ(animator.Triggers().size(), 2u);
}

TEST(SimVideoPlayerScript, ReadyFirstFrameAndEndFollowTheScriptOnTheClock) {
    long frame = 0;
    double now = 0;
    platform::SimVideoPlayer video([&now] { return now; });
    video.Script("a.mp4", {.ready_after = 0.8, .ends_after = 12.0});
    video.Script("broken.mp4", platform::VideoScript::NeverLoads());
    std::vector<std::string> events;
    const auto ready = video.Ready().Add([&] {
        events.push_back("ready " + std::to_string(now));
        // Playing from inside the ready handler puts the first frame on the following pump, 0.1 s
        // later.
        video.Play();
    });
    const auto first =
        video.FirstFrame().Add([&] { events.push_back("first " + std::to_string(now)); });
    const auto ended = video.Ended().Add([&] { events.push_back("end " + std::to_string(now)); });
    const auto run = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10); ++i) {
            // Time is derived from a whole frame count instead of adding 0.1 repeatedly, so
            // rounding errors do not build up and frame 8 is exactly 8 / 10.
            now = static_cast<double>(++frame) / 10;
            video.Pump();
        }
    };
    video.Load("a.mp4");
    // Runs past the end at 0.9 + 12 = 12.9 s, so a repeated event would break the count of three.
    run(14.0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "ready " + std::to_string(0.8));
    EXPECT_EQ(events[1].substr(0, 10), "first 0.90");
    EXPECT_EQ(events[2].substr(0, 9), "end 12.90");  // 12 s of playback from the first frame
    EXPECT_FALSE(video.IsPlaying());

    events.clear();
    video.Load("broken.mp4");
    // Asking a video that never becomes ready to play must not produce a first frame or an end.
    video.Play();
    run(30.0);
    EXPECT_TRUE(events.empty());
}

}  // namespace
