// Device events reach the app through the failure boundary: a listener that throws writes one
// error line, and the other listeners, the rest of the service's pump and the frame go on.
// Subscriptions end with their handle.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/sim_ar_tracker.h"
#include "tests/support/world.h"

namespace {

using platform::PushMessage;
using platform::TargetStatus;
using platform::TargetStatusChange;

// Each test subscribes lambdas, raises the signals and compares what the lambdas collected with
// the captured log or the signal's own count. Two tests put a throwing listener beside a recording
// one, on the push service and on a tracked target; the third follows the handles themselves on a
// bare signal. Handles are kept in named locals because letting one go ends its subscription, so a
// discarded result would leave its listener deaf before anything is raised.
TEST(DeviceEvents, AThrowingListenerWritesOneLineAndThePumpGoesOn) {
    test_support::World world;
    auto& push = world.device().push;
    std::vector<std::string> heard;
    // Added ahead of the recording listener: where listeners run in the order they were added, one
    // placed after it could not show that the round survives the exception.
    const auto thrower = push.TokenReceived().Add(
        "Thrower.OnToken",
        [](const std::string&, const std::string&) { throw std::runtime_error("bad token"); });
    const auto second = push.TokenReceived().Add(
        [&](const std::string&, const std::string& token) { heard.push_back("token " + token); });
    const auto messages = push.MessageReceived().Add(
        [&](const PushMessage& m) { heard.push_back("message " + m.data.at(0).second); });
    // An unnamed listener is named by its signal.
    const auto unnamed =
        push.MessageReceived().Add([](const PushMessage&) { throw std::logic_error("no parser"); });
    push.SendToken("tok-1");
    push.SendMessage({.sender = "s", .notification = {}, .data = {{"datetime", "2024-05-01"}}});
    world.Frame();

    EXPECT_EQ(heard, (std::vector<std::string>{"token tok-1", "message 2024-05-01"}));
    EXPECT_EQ(world.log.Count("Exception in Thrower.OnToken: bad token"), 1);
    EXPECT_EQ(world.log.Count("Exception in PushMessaging.MessageReceived: no parser"), 1);
}

TEST(DeviceEvents, TargetStatusHandlersAreEachGuarded) {
    engine::LogCapture log;
    platform::SimArTracker tracker;
    tracker.InitializeRuntime();
    tracker.EnableCamera();
    tracker.AddTarget({.name = "page1", .kind = platform::TargetKind::Image});
    std::vector<TargetStatus> seen;
    const auto thrower = tracker.SubscribeStatus(
        "page1", [](const TargetStatusChange&) { throw std::runtime_error("destroyed"); });
    const auto listener = tracker.SubscribeStatus(
        "page1", [&](const TargetStatusChange& change) { seen.push_back(change.current); });
    tracker.SetStatus("page1", TargetStatus::Tracked);
    tracker.SetStatus("page1", TargetStatus::NoPose);

    EXPECT_EQ(seen, (std::vector<TargetStatus>{TargetStatus::Tracked, TargetStatus::NoPose}));
    // One line for each of the two changes: a listener that throws stays subscribed and is called
    // again.
    EXPECT_EQ(log.Count("Exception in ArTracker.TargetStatus: destroyed"), 2);
}

TEST(DeviceEvents, ASubscriptionEndsWithItsHandleAndMayOutliveItsSignal) {
    int calls = 0;
    // Declared outside the block so that it outlives the signal, which is destroyed at the block's
    // closing brace.
    engine::Subscription kept;
    {
        platform::Signal<int> signal("Test.Signal");
        auto first = signal.Add([&](int n) { calls += n; });
        kept = std::move(first);  // moved: still listening
        signal.Raise(1);
        {
            const auto scoped = signal.Add([&](int n) { calls += 10 * n; });
            signal.Raise(1);
            EXPECT_EQ(signal.Count(), 2);
        }
        EXPECT_EQ(signal.Count(), 1);
        kept.Reset();
        signal.Raise(100);
        EXPECT_EQ(signal.Count(), 0);
        // Subscribed again so that the handle is still live when its signal is destroyed.
        kept = signal.Add([&](int n) { calls += n; });
    }
    kept.Reset();  // the signal is gone; ending the handle does nothing
    // The first raise adds 1, the second adds 1 and 10, which makes 12. The raise of 100 comes
    // after the reset and must add nothing.
    EXPECT_EQ(calls, 12);
}

}  // namespace
