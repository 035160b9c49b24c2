// Routines on the virtual clock: waits exact to the frame, frame waits, completions, nesting,
// stopping, and the failure boundary around one routine step.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/text.h"
#include "tests/engine/engine_test_support.h"

namespace engine::testing {
namespace {

// Writes "<tag> destroyed" when the routine's frame goes, resumed or not.
struct FrameGuard {
    // Written to directly, without Host::Note, so "destroyed" entries carry no frame number.
    Journal* journal;
    std::string tag;
    ~FrameGuard() { journal->push_back(tag + " destroyed"); }
};

// The owner of the routines under test. Each routine leaves entries that carry the frame in which
// it ran, so a test can check order and timing with one comparison.
struct Host : Component {
    Journal* journal = nullptr;

    // Appends the current frame count: a note made before the first frame ends in "@0", one made
    // during frame 18 in "@18".
    void Note(const std::string& what) {
        journal->push_back(what + "@" + std::to_string(runtime().time().FrameCount()));
    }
    Routine WaitSeconds(float seconds) {
        Note("begin");
        co_await WaitForSeconds(seconds);
        Note("resumed");
    }
    // The first EndOfFrame still falls in the frame that NextFrame resumed in, because that phase
    // lies ahead. The second is asked for during the phase itself and so waits for the following
    // frame.
    Routine Frames() {
        co_await NextFrame();
        Note("next");
        co_await EndOfFrame();
        Note("eof");
        co_await EndOfFrame();
        Note("eof again");
    }
    // The coroutine keeps just the pointer, so the completion has to stay alive until the wait
    // ends.
    Routine Await(FakeCompletion* completion) {
        co_await *completion;
        Note("completed");
    }
    // The tag is taken by value because a coroutine copies its parameters into its frame. A
    // reference to the caller's temporary string would dangle after the first wait.
    Routine Guarded(std::string tag, float seconds) {
        FrameGuard guard{journal, tag};
        co_await WaitForSeconds(seconds);
        Note(tag + " resumed");
    }
    Routine Child(std::string tag) {
        Note(tag + " child begin");
        co_await NextFrame();
        Note(tag + " child end");
    }
    Routine Parent() {
        co_await Child("a");
        co_await Child("b");
        Note("parent end");
    }
    // Waits once before throwing, so the exception arises when a later frame resumes the child,
    // not while the parent is first calling it.
    Routine FailingChild() {
        co_await NextFrame();
        throw std::runtime_error("child failed");
    }
    Routine CatchingParent() {
        try {
            co_await FailingChild();
        } catch (const std::exception& e) {
            Note(std::string("caught ") + e.what());
        }
    }
    Routine WaitsForHandle() {
        // StartCoroutine makes the inner routine one of its own, and this one waits on its handle.
        // Parent, by contrast, awaits its children directly.
        co_await StartCoroutine(WaitSeconds(0.1f));
        Note("handle done");
    }
    Routine StopsItself() {
        // The routine is running while it is being stopped, so its frame can't go yet. It runs on
        // to the next wait and ends there.
        StopAllCoroutines();
        co_await NextFrame();
        Note("never");
    }
    Routine UsesLabel(Ref<ui::Text> label) {
        co_await NextFrame();
        label->SetText("first");
        // Two waits are needed. The test calls Destroy after frame 1 and the label goes at the end
        // of frame 2, after that frame's routines; a single wait would resume in frame 2 and still
        // find it alive.
        co_await NextFrame();
        co_await NextFrame();
        label->SetText("second");  // destroyed by now: ends the routine
        Note("after the missing label");
    }
    Routine Ticks() {
        for (;;) {
            co_await NextFrame();
            Note("tick");
        }
    }
};

class RoutineTest : public ::testing::Test {
  protected:
    // Members are destroyed in reverse order, so the journal must stay above the runtime: guards
    // in routines still waiting at teardown write to it. The references below are bound from the
    // runtime and need it built first.
    Journal journal;  // outlives the runtime
    Runtime runtime;
    Scene& scene = runtime.scenes().CreateScene("Test");
    GameObject& object = scene.CreateGameObject("host");
    Host& host = AddHost(object);

    // Sets the journal before the component is handed out, since a started routine may write at
    // once, within StartCoroutine.
    Host& AddHost(GameObject& on) {
        Host& added = on.AddComponent<Host>();
        added.journal = &journal;
        return added;
    }
};

struct WaitCase {
    float seconds;
    int resume_frame;
};

TEST_F(RoutineTest, TimeWaitsResumeInTheFirstFrameAtOrPastTheirEnd) {
    // At 60 frames a second, frame n has time n/60.
    for (const WaitCase c : {WaitCase{0.3f, 18}, WaitCase{1.0f, 60}, WaitCase{2.0f, 120},
                             WaitCase{0.1f, 6}, WaitCase{0.2f, 12}, WaitCase{0.0f, 1}}) {
        // Each case gets a runtime of its own, so frame counts begin at 0 and the expected frame
        // can be read straight from the table.
        SCOPED_TRACE(c.seconds);
        Journal local;
        Runtime rt;
        Host& h = rt.scenes().CreateScene("T").CreateGameObject("h").AddComponent<Host>();
        h.journal = &local;
        h.StartCoroutine(h.WaitSeconds(c.seconds));
        // Runs 30 frames beyond the wait, enough to expose a late or a repeated resume. As a
        // double, 0.3f is slightly above 18/60, yet frame 18 must count as reaching it. A wait of
        // 0 still takes one frame.
        rt.Advance(static_cast<double>(c.seconds) + 0.5);
        EXPECT_EQ(local, Journal({"begin@0", "resumed@" + std::to_string(c.resume_frame)}));
    }
}

TEST_F(RoutineTest, WaitBegunMidRunCountsFromItsOwnStart) {
    runtime.Advance(10.0 / 60.0);
    host.StartCoroutine(host.WaitSeconds(0.3f));
    runtime.Advance(1.0);
    EXPECT_EQ(journal, Journal({"begin@10", "resumed@28"}));
}

TEST_F(RoutineTest, AdvanceRunsExactlyTheFramesThatFit) {
    runtime.Advance(0.3);
    EXPECT_EQ(runtime.time().FrameCount(), 18);
    runtime.Advance(0.01);  // less than a frame: carried over
    EXPECT_EQ(runtime.time().FrameCount(), 18);
    // The total is now 0.32 seconds, or 19.2 frames. One more whole frame runs, and Now reports
    // that frame's time without the remaining 0.2 of a frame.
    runtime.Advance(0.01);
    EXPECT_EQ(runtime.time().FrameCount(), 19);
    EXPECT_DOUBLE_EQ(runtime.time().Now(), 19.0 / 60.0);
}

TEST_F(RoutineTest, NextFrameAndEndOfFrame) {
    host.StartCoroutine(host.Frames());
    runtime.Advance(0.1);
    EXPECT_EQ(journal, Journal({"next@1", "eof@1", "eof again@2"}));
}

TEST_F(RoutineTest, CompletionIsPolledEveryFrameAndDoneMeansNoWait) {
    FakeCompletion pending;
    host.StartCoroutine(host.Await(&pending));
    runtime.Advance(0.5);
    EXPECT_TRUE(journal.empty());
    // Thirty frames have polled it in vain. The flag is set between frames, so frame 31 is the
    // first that can see it.
    pending.done = true;
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"completed@31"}));

    FakeCompletion already{true};
    host.StartCoroutine(host.Await(&already));
    EXPECT_EQ(journal.back(), "completed@31") << "already done: resumes at once";
    EXPECT_EQ(journal.size(), 2u);
}

// A child begins as soon as the parent awaits it, and its end resumes the parent in the same
// frame. So "a" ends and "b" begins in frame 1, and the two children take two frames in total.
TEST_F(RoutineTest, NestedRoutinesRunInPlaceAndResumeTheParentAtOnce) {
    host.StartCoroutine(host.Parent());
    runtime.Advance(0.1);
    EXPECT_EQ(journal, Journal({"a child begin@0", "a child end@1", "b child begin@1",
                                "b child end@2", "parent end@2"}));
}

TEST_F(RoutineTest, ExceptionOfANestedRoutineReachesTheParent) {
    LogCapture log;
    host.StartCoroutine(host.CatchingParent());
    runtime.Advance(0.1);
    EXPECT_EQ(journal, Journal({"caught child failed@1"}));
    // An exception the parent catches never gets to the failure boundary, so nothing is logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(RoutineTest, AwaitingAStartedRoutineHandle) {
    host.StartCoroutine(host.WaitsForHandle());
    runtime.Advance(0.5);
    // The inner wait of 0.1 seconds ends in frame 6, and the routine waiting on its handle
    // continues in that same frame.
    EXPECT_EQ(journal, Journal({"begin@0", "resumed@6", "handle done@6"}));
}

TEST_F(RoutineTest, StopCoroutineDestroysTheFrameWithoutResuming) {
    RoutineHandle first = host.StartCoroutine(host.Guarded("first", 0.2f));
    host.StartCoroutine(host.Guarded("second", 0.2f));
    EXPECT_TRUE(first.IsRunning());
    host.StopCoroutine(first);
    EXPECT_TRUE(first.IsDone());
    // The guard's entry is there before any frame has run: stopping destroys a waiting routine
    // inside the call. The second routine, with the same wait, still resumes in frame 12.
    EXPECT_EQ(journal, Journal({"first destroyed"}));
    runtime.Advance(0.5);
    EXPECT_EQ(journal, Journal({"first destroyed", "second resumed@12", "second destroyed"}));
}

TEST_F(RoutineTest, StopAllCoroutinesEndsEveryRoutineOfTheComponentOnly) {
    Host& other = AddHost(scene.CreateGameObject("other"));
    host.StartCoroutine(host.Guarded("a", 0.2f));
    host.StartCoroutine(host.Guarded("b", 0.2f));
    other.StartCoroutine(other.Guarded("c", 0.2f));
    host.StopAllCoroutines();
    EXPECT_EQ(host.RunningCoroutineCount(), 0u);
    runtime.Advance(0.5);
    // The stopped routines go in the order they were started and leave no "resumed" entry. The one
    // on the other component runs its full 12 frames.
    EXPECT_EQ(journal, Journal({"a destroyed", "b destroyed", "c resumed@12", "c destroyed"}));
}

TEST_F(RoutineTest, ARoutineStoppingItselfEndsAtItsNextWait) {
    host.StartCoroutine(host.StopsItself());
    runtime.Advance(0.2);
    EXPECT_TRUE(journal.empty());
    // Besides writing nothing, the routine must leave nothing behind in the runtime's waiting
    // count.
    EXPECT_EQ(runtime.WaitingRoutineCount(), 0u);
}

// The wait would end in frame 6, but the owner goes at the end of frame 3. The routine lives on
// until then, since Destroy by itself writes nothing to the journal.
TEST_F(RoutineTest, DestroyingTheOwnerEndsItsRoutinesWithoutResumingThem) {
    host.StartCoroutine(host.Guarded("long", 0.1f));
    runtime.Advance(2.0 / 60.0);
    Destroy(object);
    EXPECT_TRUE(journal.empty());
    runtime.Frame();
    EXPECT_EQ(journal, Journal({"long destroyed"}));
    // Runs well past frame 6 to show that the old wait no longer resumes anything.
    runtime.Advance(0.5);
    EXPECT_EQ(journal.size(), 1u);
}

TEST_F(RoutineTest, DeactivatingTheObjectOrAParentStopsItsRoutines) {
    GameObject& child = scene.CreateGameObject("child", &object.transform());
    Host& child_host = AddHost(child);
    child_host.StartCoroutine(child_host.Guarded("child", 0.2f));
    host.StartCoroutine(host.Guarded("parent", 0.2f));
    object.SetActive(false);
    // No frame was run: deactivation stops the routines inside SetActive. The parent's goes first
    // although the child's was started earlier.
    EXPECT_EQ(journal, Journal({"parent destroyed", "child destroyed"}));
}

TEST_F(RoutineTest, StartingOnAnInactiveObjectIsAnErrorAndDoesNotRun) {
    LogCapture log;
    object.SetActive(false);
    RoutineHandle handle = host.StartCoroutine(host.WaitSeconds(0.1f));
    EXPECT_TRUE(handle.IsDone());
    // The body would have written "begin@0" had it run even up to its first wait.
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the game object 'host' is inactive"),
              1);
}

TEST_F(RoutineTest, MissingReferenceEndsThatRoutineWithOneErrorLineAndTheFrameGoesOn) {
    LogCapture log;
    GameObject& label_object = scene.CreateGameObject("label");
    Ref<ui::Text> label = label_object.AddComponent<ui::Text>();
    host.StartCoroutine(host.UsesLabel(label));
    host.StartCoroutine(host.Ticks());
    runtime.Frame();
    EXPECT_EQ(label->text(), "first");
    Destroy(label_object);
    // Runs frames 2 to 4: the label goes at the end of frame 2, and the routine fails in frame 3
    // when it uses it.
    runtime.Advance(3.0 / 60.0);

    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Count("Exception in Host routine: MissingReference: the Text of 'label' has "
                        "been destroyed but is still being accessed"),
              1);
    EXPECT_EQ(Matching(journal, "after the missing label"), Journal{});
    // The tick of frame 3 shows that another routine of the same component still got its step in
    // the frame of the failure, and frame 4 that it goes on afterwards.
    EXPECT_EQ(Matching(journal, "tick"), Journal({"tick@1", "tick@2", "tick@3", "tick@4"}));
}

}  // namespace
}  // namespace engine::testing
