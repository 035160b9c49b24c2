#pragma once
// Plays a scenario on a running app (AppWorld) and writes the transcript.
//
// Time. The app runs on the virtual clock (1/60 s frames): {"wait": 10} runs 600 frames at
// once, whatever the wall clock says. Real requests are the one thing that needs real time,
// and they get it at one fixed point: before every frame the runner settles the web client,
// i.e. blocks (HostWeb::WaitForActivity, then Pump) until every request in flight has
// finished, and only then runs the frame. So, on the virtual clock:
//   - a request sent during frame N (or by a step between frames) has its reply before frame
//     N+1, and the routine awaiting it resumes in frame N+1, however long the server took;
//   - no frame runs while a request is in flight, so an app-side wait never races a reply;
//   - replies are written to the transcript in sending order once all have landed.
// Together with a fixed random source for the app's "t" query values, this makes the same
// scenario against the same server print the same transcript on every run. The cost: the
// virtual clock cannot see a slow server (a 5 s reply takes no virtual time); the run only
// gets slower in real time. The whole run waits at most `max_real_wait_seconds` of real time
// for requests in flight (the client's own deadlines come first): once that is spent, the
// requests still in flight are reported in one error event and frames go on without waiting,
// which is the one place where real timing can reach the transcript. One slow download thus
// costs the run that much once, not once per frame.
//
// Steps run between frames and take no virtual time themselves, except that the app starts
// (loads "Main" and runs its first frame) at the first step that is not device set-up (the
// vocabulary's StepRole, app/scenario/vocabulary.h).
// After the last step the runner settles once more so the last replies are written.
//
// Strings of a step may name the settings: "{{content_server}}", "{{share_host}}",
// "{{account_api}}" and "{{account_site}}" read as the run's values.
//
// Pictures (RunnerOptions::capture): a snapshot step takes no virtual time and writes nothing
// to the transcript; the film gets the frames each AdvanceTime runs.
//
// Not for: building the app or the settings (app/scenario/scenario_session.h does that).

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_world.h"
#include "app/scenario/scenario.h"
#include "app/scenario/screen_capture.h"
#include "app/scenario/step_context.h"
#include "app/scenario/transcript.h"
#include "app/scenario/transcript_recorder.h"
#include "engine/subscription.h"
#include "platform/host/host_web.h"

namespace app {

// A camera step anywhere, inside repeats too: the run needs the vision tracker from the start
// (WorldTracker::Vision when its world is made).
bool UsesCamera(const std::vector<ScenarioStep>& steps);

struct RunnerOptions {
    double max_real_wait_seconds = 90.0;
    unsigned random_seed = 20240601;  // the app's "t" values
    // Pictures of the run: PNGs at expectations and {"snapshot": NAME} steps, a film of it.
    CaptureOptions capture{};
    // With a camera feed: one JSON line per processed frame (platform::ToPosesLine); "" = none.
    std::string poses_file{};
};

class ScenarioRunner {
  public:
    // `real_web` is the web client the world was given (null when it uses the simulated one).
    ScenarioRunner(AppWorld& world, platform::HostWeb* real_web, Transcript& transcript,
                   RunnerOptions options = {});
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Plays every step; a failed expectation or a step error is reported and the run goes on.
    RunResult Run(const Scenario& scenario);

    // Runs the frames of the next `seconds` of virtual time, settling before each.
    void AdvanceTime(double seconds);
    // Plays a repeat step's inner steps `times` times (into the tally of the run going on).
    void Repeat(const ScenarioStep& repeat, std::size_t times);
    // Lets every request in flight, and the real probe, finish (real time), then writes the
    // replies.
    void Settle();
    // With pictures asked for: a picture of the screen named after the step (an expectation
    // by its form, a snapshot by its name); nothing otherwise.
    void TakePicture(const ScenarioStep& step);

    TranscriptRecorder& recorder() { return recorder_; }

  private:
    void RunSteps(const std::vector<ScenarioStep>& steps);
    void RunStep(const ScenarioStep& given, RunResult& result);
    void StartAppIfNeeded();
    void OneFrame();
    void SettleProbe();
    void WatchPoses();

    AppWorld& world_;
    platform::HostWeb* real_web_;
    RunnerOptions options_;
    TranscriptRecorder recorder_;
    std::unique_ptr<ScreenCapture> capture_;
    RunResult* result_ = nullptr;  // the tally of the run going on
    double target_time_ = 0.0;
    double real_wait_spent_ = 0.0;  // seconds of real time the run has waited for requests
    bool started_ = false;
    std::ofstream poses_;
    std::map<std::string, platform::TargetStatus> last_statuses_;  // as the last frame showed
    engine::Subscription pose_watch_;  // last: it ends before what its listener touches
};

}  // namespace app
