// The component lifecycle and the order of one frame, pinned by counting calls.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "tests/engine/engine_test_support.h"

namespace engine::testing {
namespace {

// AddComponent runs Awake inside the call, before any frame. Start then has to appear once across
// two frames. The whole journal is compared rather than counts, so an extra call, a missing call
// or a wrong order fails the test.
TEST(Lifecycle, AwakeAtOnceStartOnceBeforeFirstUpdateThenUpdateAndLateUpdate) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    GameObject& object = scene.CreateGameObject("thing");
    object.AddComponent<Recorder>(journal);
    EXPECT_EQ(journal, Journal({"Awake"}));

    runtime.Frame();
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"Awake", "Start", "Update", "LateUpdate", "Update", "LateUpdate"}));
}

TEST(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndOnDestroyRunsOnce) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("thing");
    Ref<Recorder> recorder = object.AddComponent<Recorder>(journal);
    runtime.Frame();
    // Drops Awake, Start and the first Update and LateUpdate, so the counts below cover just what
    // happens after Destroy.
    journal.clear();

    Destroy(object);
    Destroy(object);  // twice is harmless
    EXPECT_TRUE(recorder.IsAlive()) << "the object lives until the end of the frame";
    runtime.Frame();
    // A doomed object still gets its Update and LateUpdate in the frame that removes it; OnDestroy
    // follows them. The two Destroy calls leave a single OnDestroy entry.
    EXPECT_EQ(journal, Journal({"Update", "LateUpdate", "OnDestroy"}));
    EXPECT_FALSE(recorder.IsAlive());
    // One more frame shows that the dead component is no longer called: both counts stay at 1.
    runtime.Frame();
    EXPECT_EQ(CountOf(journal, "OnDestroy"), 1);
    EXPECT_EQ(CountOf(journal, "Update"), 1);
}

TEST(Lifecycle, InactiveObjectsGetNoUpdateAndStartWaitsUntilActive) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    GameObject& parent = scene.CreateGameObject("panel");
    GameObject& child = scene.CreateGameObject("label", &parent.transform());
    child.AddComponent<Recorder>(journal);
    // The child's own flag stays on, so what holds it back here is its parent's state. Awake has
    // already run inside AddComponent.
    parent.SetActive(false);  // the parent hides the child

    // Half a second is 30 frames at 60 a second, and none of them may reach the child, not even
    // with Start.
    runtime.Advance(0.5);
    EXPECT_EQ(journal, Journal({"Awake"}));

    // The postponed Start now comes right before the first Update, and Awake isn't repeated on
    // activation.
    parent.SetActive(true);
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"Awake", "Start", "Update", "LateUpdate"}));

    // Now the child's own flag is off under an active parent. The journal held four entries before
    // this frame and must still hold four.
    child.SetActive(false);
    runtime.Frame();
    EXPECT_EQ(journal.size(), 4u);
}

TEST(Lifecycle, DisabledComponentWaitsForStartAndGetsNoUpdate) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    auto& recorder =
        runtime.scenes().CreateScene("Test").CreateGameObject("x").AddComponent<Recorder>(journal);
    // AddComponent has already run Awake, so clearing the flag can only hold back Start and the
    // per-frame calls.
    recorder.enabled = false;
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"Awake"}));
    recorder.enabled = true;
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"Awake", "Start", "Update", "LateUpdate"}));
}

// The spawner adds a component in the middle of the Update phase. The newcomer wakes at once, but
// it gets no Start, Update or LateUpdate until the following frame.
TEST(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        Journal* journal = nullptr;
        bool spawned = false;
        void Update() override {
            // Without this guard the second frame would spawn another Recorder, and its Awake
            // would break the exact comparison at the end.
            if (spawned)
                return;
            spawned = true;
            gameObject().scene().CreateGameObject("spawned").AddComponent<Recorder>(*journal);
        }
    };
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    // The journal pointer is set after AddComponent returns. That is early enough because Spawner
    // first reads it in Update, which needs a frame.
    runtime.scenes()
        .CreateScene("Test")
        .CreateGameObject("spawner")
        .AddComponent<Spawner>()
        .journal = &journal;
    runtime.Frame();
    // LateUpdate of the same frame comes after the spawn, yet it skips the new component too: a
    // component that hasn't started gets no LateUpdate.
    EXPECT_EQ(journal, Journal({"Awake"}));
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"Awake", "Start", "Update", "LateUpdate"}));
}

// Builds the chain root > a > b and destroys only the root. The callbacks run from the deepest
// object upwards, so a parent is still there while its children's OnDestroy runs.
TEST(Lifecycle, ChildrenAreDestroyedBeforeTheirParent) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    GameObject& root = scene.CreateGameObject("root");
    root.AddComponent<Recorder>(journal, "root");
    GameObject& a = scene.CreateGameObject("a", &root.transform());
    a.AddComponent<Recorder>(journal, "a");
    scene.CreateGameObject("b", &a.transform()).AddComponent<Recorder>(journal, "b");
    Destroy(root);
    runtime.Frame();
    // The filter leaves out Awake, Start and the frame calls, which the three recorders also write
    // with their tags.
    EXPECT_EQ(Matching(journal, "OnDestroy"),
              Journal({"b.OnDestroy", "a.OnDestroy", "root.OnDestroy"}));
    EXPECT_TRUE(scene.RootObjects().empty());
}

TEST(Lifecycle, DestroyingOneComponentKeepsTheObject) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("x");
    auto& first = object.AddComponent<Recorder>(journal, "first");
    object.AddComponent<Recorder>(journal, "second");
    // Passing the component rather than its object limits the destruction to that component. It
    // still follows the end-of-frame rule.
    Destroy(first);
    runtime.Frame();  // `first` still runs in the frame of its Destroy
    runtime.Frame();
    ASSERT_EQ(object.components().size(), 1u);
    EXPECT_EQ(CountOf(journal, "first.OnDestroy"), 1);
    // Two frames ran: `first` was updated in the first of them and removed at its end, while
    // `second` was updated in both.
    EXPECT_EQ(CountOf(journal, "first.Update"), 1);
    EXPECT_EQ(CountOf(journal, "second.Update"), 2);
}

// Unlike Update, the pause and focus calls also go to components on inactive objects. They are
// delivered inside SetPaused and SetFocus, so no frame is needed, and each call visits all
// components before the next call starts.
TEST(Lifecycle, PauseAndFocusReachEveryLiveComponent) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    scene.CreateGameObject("a").AddComponent<Recorder>(journal, "a");
    GameObject& hidden = scene.CreateGameObject("b");
    hidden.AddComponent<Recorder>(journal, "b");
    hidden.SetActive(false);
    journal.clear();
    runtime.SetPaused(true);
    runtime.SetFocus(false);
    EXPECT_EQ(journal, Journal({"a.Pause", "b.Pause", "a.Blur", "b.Blur"}));
    EXPECT_TRUE(runtime.IsPaused());
}

// One frame runs: pump, Start, Update, routines, LateUpdate, tweens, end-of-frame routines,
// destroys, scene changes.
struct FrameOrderProbe : Component {
    // Set by the test after AddComponent. The first use is in Start, which waits for the first
    // frame.
    Journal* journal = nullptr;
    int frames = 0;
    void Start() override {
        journal->push_back("Start");
        // A started routine runs at once up to its first wait. EveryFrame writes nothing before
        // that wait, so its first entry comes one frame later; AtEndOfFrame waits for a phase
        // still ahead, so it writes in this same frame.
        StartCoroutine(EveryFrame());
        StartCoroutine(AtEndOfFrame());
    }
    void Update() override {
        journal->push_back("Update");
        // Limited to the first frame, so the second frame can show the plain phases without an
        // object or scene change in between.
        if (++frames == 1) {
            // Created and destroyed within one Update, this object gets Awake and OnDestroy but no
            // Start, Update or LateUpdate in between.
            GameObject& doomed = gameObject().scene().CreateGameObject("doomed");
            doomed.AddComponent<Recorder>(*journal);
            Destroy(doomed);
            // An additive load keeps the probe's own scene alive, which the second frame needs. A
            // Single load would destroy the probe with it.
            runtime().scenes().LoadScene("Next", LoadSceneMode::Additive);
        }
    }
    void LateUpdate() override {
        journal->push_back("LateUpdate");
        runtime().tweens().RotateTo(transform(), {0, 0, 90}, 1.0f);
    }
    Routine EveryFrame() {
        // The loop has no exit; the routine ends when its owner is destroyed or its routines are
        // stopped.
        for (;;) {
            co_await NextFrame();
            journal->push_back("routine");
        }
    }
    Routine AtEndOfFrame() {
        for (;;) {
            co_await EndOfFrame();
            journal->push_back("end of frame");
        }
    }
};

// A pumped service isn't a component and belongs to no scene. Its entry marks the start of the
// frame, ahead of Start and Update.
struct PumpProbe : Pumpable {
    Journal* journal = nullptr;
    void Pump() override { journal->push_back("pump"); }
};

TEST(FrameOrder, FollowsTheDocumentedPhases) {
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    PumpProbe pump;
    pump.journal = &journal;
    runtime.services().AddPumped(pump);
    // Registering stores the builder without running it. Its entry appears when the requested load
    // is applied, after the frame's destroys.
    runtime.scenes().Register("Next", [&](Scene&) { journal.push_back("scene built"); });
    const auto destroyed =
        runtime.events().OnDestroyed([&](GameObject&) { journal.push_back("destroyed"); });
    GameObject& object = runtime.scenes().CreateScene("Test").CreateGameObject("probe");
    object.AddComponent<FrameOrderProbe>().journal = &journal;

    // The first frame covers every one-time event. OnDestroy of the component precedes the
    // runtime's destroyed event for its object, and both come before the new scene is built.
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"pump", "Start", "Update", "Awake", "LateUpdate", "end of frame",
                                "OnDestroy", "destroyed", "scene built"}))
        << "Awake of the object made in Update runs at once; the routine started in Start "
           "first resumes next frame";
    journal.clear();
    runtime.Frame();
    // With Start and the one-time work gone, the routine's place shows: after Update and before
    // LateUpdate.
    EXPECT_EQ(journal, Journal({"pump", "Update", "routine", "LateUpdate", "end of frame"}));
    EXPECT_GT(object.transform().localEulerAngles().z, 0.0f) << "the tween ran after LateUpdate";
}

TEST(FailureBoundary, ExceptionInLifecycleCallIsOneErrorLineAndTheFrameGoesOn) {
    struct Thrower : Component {
        int updates = 0;
        void Update() override {
            // Counted before the throw, so `updates` records each attempt although no call
            // completes.
            ++updates;
            throw std::runtime_error("bad reply");
        }
    };
    LogCapture log;
    Journal journal;  // outlives the runtime: teardown runs OnDestroy
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    auto& thrower = scene.CreateGameObject("a").AddComponent<Thrower>();
    scene.CreateGameObject("b").AddComponent<Recorder>(journal);
    runtime.Frame();
    runtime.Frame();
    // A component that throws stays enabled and is called again in the next frame, which gives one
    // error line per frame, two in all.
    EXPECT_EQ(thrower.updates, 2);
    EXPECT_EQ(log.Count("Exception in Thrower.Update: bad reply"), 2);
    EXPECT_EQ(log.Lines().size(), 2u);
    // The recorder on the other object is updated in both frames, so one component's exception
    // doesn't end the Update phase for the rest.
    EXPECT_EQ(CountOf(journal, "Update"), 2);
}

}  // namespace
}  // namespace engine::testing
