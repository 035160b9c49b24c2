// The push stream as the desktop reads it: server-sent events cut anywhere by the network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_push.h"

namespace {

using Event = platform::HostPush::StreamEvent;

// The unfinished tail stays in rest between chunks, so an event split over several is completed by
// a later one. The caller sees in rest what was left at the end.
std::vector<std::pair<std::string, std::string>> Read(const std::vector<std::string>& chunks,
                                                      std::string& rest) {
    std::vector<std::pair<std::string, std::string>> events;
    for (const std::string& chunk : chunks) {
        rest += chunk;
        for (Event& event : platform::HostPush::TakeEvents(rest))
            events.emplace_back(event.name, event.data);
    }
    return events;
}

TEST(HostPushStream, EventsCutAnywhereAreReadWholeAndAnEmptyNameIsNoMessage) {
    std::string rest;
    // The comment block yields an empty "message"; "da" waits for "ta:" and the blank line opening
    // the third chunk. A present but blank event name stays empty instead of becoming "message".
    const auto events = Read({": keep-alive\n\nda", "ta: {\"a\":1}\n", "\nevent:\ndata: x\n\n",
                              "event:   \n\nevent: ping\ndata:y\n\ndata: unfinished"},
                             rest);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"message", ""}, {"message", "{\"a\":1}"}, {"", "x"}, {"", ""}, {"ping", "y"}};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(rest, "data: unfinished");
}

}  // namespace
