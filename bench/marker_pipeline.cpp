// The scanner's marker pipeline per call: OnTrackingFound through to the dispatch for a page
// whose info is already held (no request), and the reading of a full marker reply (the record
// plus Processjson filling the social lists) for a reply with four social groups.

#include <benchmark/benchmark.h>

#include <string>

#include "formats/records.h"
#include "scanner/app_manager.h"
#include "tests/support/scanner_world.h"

namespace {

// Used both as the routed answer for page1 and as the direct input of the two reading benchmarks,
// so a change to it shifts the figures of all of them.
const std::string kReply = R"({
  "active": 1, "error_code": 200, "marker_type": "video", "premium": 0,
  "assets_url": "https://cdn.example/page1.mp4", "activity_type": 2, "on_exit": true,
  "duration": 5, "message": "Call us for the teacher's edition", "button_text": "Call",
  "Opt_in": {"action_type": 2, "userPhone": "", "userEmail": ""},
  "call_in_action": {"action_type": 2, "mobile_no": "+15550100", "email_id": "info@example.com",
                     "url": "https://example.com/contact", "extBrowser": "1"},
  "SideLength": 0, "BottomDiameter": 0, "TopDiameter": 0,
  "videoData": {"shouldVideoHideOnMarkerLost": false, "video_path": "https://cdn.example/page1.mp4",
                "video_width": 1920, "video_height": 1080, "video_mapping_set": true,
                "green_screen": true, "curve_val": 30, "hex_color": "#00ff00",
                "chroma_range": 0.25, "chroma_hue_range": 0.1, "rotation": false, "is_loop": 1,
                "xoffset": 0.1, "yoffset": 0.2, "zoffset": 0.3, "scale": 1.5,
                "pitch": 0, "roll": 0, "yaw": 90},
  "socialData": {
    "group1": {"platformID": 1, "platform": "facebook", "socialURL": "https://facebook.example/lumora"},
    "group2": {"platformID": 2, "platform": "twitter", "socialURL": "https://twitter.example/lumora"},
    "group3": {"platformID": 3, "platform": "youtube", "socialURL": "https://youtube.example/lumora"},
    "group4": {"platformID": 4, "platform": "web", "socialURL": "https://lumora.example"}}
})";

// Calls between two clean-ups. The world's log is cleared at this interval so that it does not
// grow with the iteration count, and rarely enough that pausing the timer stays a small part of
// the run.
constexpr int kDrainEvery = 512;

// Measures only the path for a marker already held. The reply is routed before the marker is first
// reported, the frames that follow let the request finish, and the loop then repeats the found
// event for the same page.
void BM_OnTrackingFoundHeldMarker(benchmark::State& state) {
    test_support::ScannerWorld world;
    world.StartScanner();
    world.RouteMarker("page1", kReply);
    world.manager().OnTrackingDeviceDBFound("page1", false);
    world.Frame();
    world.Frame();
    // Without this check, a setup that never received its reply would silently time a different
    // path.
    if (world.MarkerRequests() != 1 || world.manager().markerInfo->assets_name != "page1") {
        state.SkipWithError("the marker's info was not held");
        return;
    }
    AppManager& manager = world.manager();
    const std::string page = "page1";
    int calls = 0;
    for (auto _ : state) {
        manager.OnTrackingFound(page);
        if (++calls % kDrainEvery == 0) {
            // The timer is stopped so that neither the simulated time nor the clearing counts
            // towards a call. This happens at calls 512, 1024 and so on.
            state.PauseTiming();
            world.Advance(1.1);  // the scan-line routines each call started end
            world.log.Clear();
            state.ResumeTiming();
        }
    }
    // The count still includes the one request from the setup, so any other number means an
    // iteration went to the network.
    if (world.MarkerRequests() != 1)
        state.SkipWithError("a held marker sent a request");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnTrackingFoundHeldMarker);

void BM_ReadMarkerReplyWithFourSocialGroups(benchmark::State& state) {
    test_support::ScannerWorld world;
    world.StartScanner();
    AppManager& manager = world.manager();
    int calls = 0;
    for (auto _ : state) {
        // Each call is given the raw text, so an iteration's time is the sum of two separate
        // readings.
        auto social = manager.Processjson(kReply);
        auto info = ReadMarkerInfo(kReply);
        benchmark::DoNotOptimize(social);
        benchmark::DoNotOptimize(info);
        if (++calls % kDrainEvery == 0) {
            state.PauseTiming();
            world.log.Clear();
            state.ResumeTiming();
        }
    }
    // The reply's size is counted once per iteration although the text is handed over twice, so
    // the rate describes whole replies handled and not raw parsing speed.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kReply.size()));
}
BENCHMARK(BM_ReadMarkerReplyWithFourSocialGroups);

// The two halves of the reading above, to see where its time goes.
void BM_ReadMarkerRecordOnly(benchmark::State& state) {
    // Subtracting this time from the combined benchmark estimates the share of Processjson: 30 µs
    // combined and 18 µs here would leave about 12 µs. No scanner world is needed, since
    // ReadMarkerInfo is a free function.
    for (auto _ : state) {
        auto info = ReadMarkerInfo(kReply);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_ReadMarkerRecordOnly);

}  // namespace

BENCHMARK_MAIN();
