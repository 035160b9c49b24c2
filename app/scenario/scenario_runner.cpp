#include "app/scenario/scenario_runner.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "app/scenario/vocabulary.h"
#include "core/web_conventions.h"
#include "engine/input.h"
#include "engine/text.h"
#include "platform/poses_line.h"

namespace app {
namespace {

constexpr double kFrameEpsilon = 1e-9;
constexpr double kWaitSlice = 0.05;  // real seconds per WaitForActivity

// Steps that set up the phone before the app runs; any other step starts the app.
bool IsSetUp(const std::string& kind) {
    const StepKind* found = FindStep(kind);
    return found && found->role == StepRole::DeviceSetUp;
}

// "{{content_server}}" and the other settings' names in a step's strings read as their values,
// so one scenario fits every server.
void ExpandSettings(nlohmann::json& value, const platform::Settings& settings) {
    if (value.is_structured()) {
        for (auto& item : value)
            ExpandSettings(item, settings);
        return;
    }
    if (!value.is_string())
        return;
    const std::pair<const char*, const std::string*> names[] = {
        {"{{content_server}}", &settings.content_server},
        {"{{share_host}}", &settings.share_host},
        {"{{account_api}}", &settings.account_api},
        {"{{account_site}}", &settings.account_site},
        {"{{device_id}}", &settings.device_id}};
    std::string text = value.get<std::string>();
    for (const auto& [name, replacement] : names) {
        engine::ReplaceAll(text, name, *replacement);
    }
    value = text;
}

}  // namespace

bool UsesCamera(const std::vector<ScenarioStep>& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const ScenarioStep& step) {
        return step.kind == "camera" || UsesCamera(step.steps);
    });
}

ScenarioRunner::ScenarioRunner(AppWorld& world, platform::HostWeb* real_web, Transcript& transcript,
                               RunnerOptions options)
    : world_(world),
      real_web_(real_web),
      options_(options),
      recorder_(world,
                real_web ? static_cast<platform::Web&>(*real_web)
                         : static_cast<platform::Web&>(world.device.web),
                transcript) {
    auto generator = std::make_shared<std::mt19937_64>(options_.random_seed);
    core::SetRandomSource(
        [generator] { return std::uniform_real_distribution<double>(0.0, 1.0)(*generator); });
}

ScenarioRunner::~ScenarioRunner() {
    core::ResetRandomSource();
}

RunResult ScenarioRunner::Run(const Scenario& scenario) {
    RunResult result;
    if (options_.capture.Enabled())
        capture_ = std::make_unique<ScreenCapture>(world_, scenario.name, options_.capture);
    recorder_.Add("scenario", scenario.name, {{"name", scenario.name}});
    result_ = &result;
    if (world_.vision)
        WatchPoses();
    RunSteps(scenario.steps);
    result_ = nullptr;
    StartAppIfNeeded();
    Settle();
    recorder_.Poll();
    const bool passed = result.Passed();
    recorder_.Add("result",
                  std::string(passed ? "passed" : "FAILED") + ": " + std::to_string(result.steps) +
                      " steps, " + std::to_string(result.expectations) + " expectations, " +
                      std::to_string(result.failed) + " failed, " + std::to_string(result.errors) +
                      " step errors, " + std::to_string(result.unsupported) + " unsupported",
                  {{"passed", passed},
                   {"expectations", result.expectations},
                   {"failed", result.failed},
                   {"errors", result.errors},
                   {"unsupported", result.unsupported}});
    return result;
}

void ScenarioRunner::RunSteps(const std::vector<ScenarioStep>& steps) {
    for (const ScenarioStep& step : steps) {
        if (!IsSetUp(step.kind))
            StartAppIfNeeded();
        RunStep(step, *result_);
        recorder_.Poll();
    }
}

void ScenarioRunner::Repeat(const ScenarioStep& repeat, std::size_t times) {
    for (std::size_t round = 0; round < times; ++round)
        RunSteps(repeat.steps);
}

void ScenarioRunner::RunStep(const ScenarioStep& given, RunResult& result) {
    ++result.steps;
    // Only the step's own object is copied (a repeat's inner steps are read in place).
    ScenarioStep step{given.index, given.number, given.kind, given.body, {}};
    ExpandSettings(step.body, world_.settings);
    StepContext context{world_, *this, recorder_, given.steps.empty() ? step : given, result};
    try {
        const StepKind* kind = FindStep(step.kind);
        if (!kind) {
            context.Unsupported("no action for this step kind");
            return;
        }
        kind->run(context);
    } catch (const std::exception& error) {
        // A step the app could not take (a handler threw): reported, and the run goes on.
        context.Error(error.what());
    }
}

// Every processed camera frame: a line in the poses file, and a `pose` event for each target
// whose status changed (a target no longer reported has gone to NO_POSE).
void ScenarioRunner::WatchPoses() {
    if (!options_.poses_file.empty()) {
        poses_.open(options_.poses_file, std::ios::trunc);
        if (!poses_)
            recorder_.Add("error", "cannot write the poses file " + options_.poses_file);
    }
    pose_watch_ = world_.vision->FrameProcessed().Add([this](const platform::FrameReport& report) {
        if (poses_.is_open())
            poses_ << platform::ToPosesLine(report) << "\n";
        std::map<std::string, platform::TargetStatus> now;
        for (const auto& target : report.targets)
            now[target.name] = target.status;
        for (const auto& [name, status] : last_statuses_) {
            if (!now.contains(name))
                now[name] = platform::TargetStatus::NoPose;
        }
        for (const auto& [name, status] : now) {
            const auto before = last_statuses_.find(name);
            const auto previous =
                before == last_statuses_.end() ? platform::TargetStatus::NoPose : before->second;
            if (status == previous)
                continue;
            nlohmann::json fields = {
                {"frame", report.frame}, {"target", name}, {"status", platform::ToString(status)}};
            for (const auto& target : report.targets) {
                if (target.name != name)
                    continue;
                nlohmann::json corners = nlohmann::json::array();
                for (const auto& corner : target.corners)
                    corners.push_back(nlohmann::json::array({corner[0], corner[1]}));
                fields["corners"] = std::move(corners);
            }
            recorder_.Add("pose",
                          name + " " + platform::ToString(status) + " at frame " +
                              std::to_string(report.frame),
                          fields);
        }
        std::erase_if(
            now, [](const auto& entry) { return entry.second == platform::TargetStatus::NoPose; });
        last_statuses_ = std::move(now);
    });
}

void ScenarioRunner::StartAppIfNeeded() {
    if (started_)
        return;
    started_ = true;
    // A world its owner already started (a test that added objects first) stays as it is.
    if (world_.runtime.scenes().LoadedScenes().empty())
        world_.Start();
    target_time_ = world_.runtime.time().Now();
    recorder_.Poll();
}

void ScenarioRunner::AdvanceTime(double seconds) {
    const double step = world_.runtime.frameStep();
    target_time_ = std::max(target_time_, world_.runtime.time().Now()) + seconds;
    while (world_.runtime.time().Now() + step <= target_time_ + kFrameEpsilon)
        OneFrame();
}

void ScenarioRunner::OneFrame() {
    Settle();
    world_.runtime.Frame();
    if (capture_)
        capture_->AfterFrame(world_.runtime.time().Now());
    // A back press lasts one frame: the key that went down in this frame goes up in the next.
    if (world_.runtime.input().GetKey(engine::KeyCode::Escape))
        world_.runtime.input().FeedKey(engine::KeyCode::Escape, false);
    recorder_.Poll();
}

void ScenarioRunner::TakePicture(const ScenarioStep& step) {
    if (!capture_)
        return;
    std::string label = step.kind;
    if (step.kind == "snapshot") {
        label = step.body.at("snapshot").get<std::string>();
    } else if (step.kind == "expect") {
        for (const ExpectationKind& kind : Expectations()) {
            if (step.body.at("expect").contains(kind.name)) {
                label += "-" + kind.name;
                break;
            }
        }
    }
    capture_->Picture(step.number, label);
}

void ScenarioRunner::Settle() {
    if (real_web_ && real_wait_spent_ <= options_.max_real_wait_seconds) {
        const auto started = std::chrono::steady_clock::now();
        const double spent_before = real_wait_spent_;
        while (real_web_->InFlightCount() > 0) {
            const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
            real_wait_spent_ = spent_before + waited.count();
            if (real_wait_spent_ > options_.max_real_wait_seconds) {
                recorder_.Add("error", std::to_string(real_web_->InFlightCount()) +
                                           " requests still in flight after " +
                                           std::to_string(static_cast<int>(real_wait_spent_)) +
                                           " s of real time in this run; frames go on "
                                           "without waiting for them");
                break;
            }
            real_web_->WaitForActivity(kWaitSlice);
            real_web_->Pump();
        }
    } else if (real_web_) {
        real_web_->Pump();  // what has landed meanwhile still reaches the app
    }
    SettleProbe();
    // A video loaded in the last frame is ready (or has failed) before the next one.
    if (world_.real_video)
        world_.real_video->WaitForLoad(options_.max_real_wait_seconds);
    recorder_.FlushReplies();
}

}  // namespace app

namespace app {

// The real probe's answer, like a reply, reaches the app in the frame after the one that sent
// it: its own time-out (10 s of real time) bounds the wait.
void ScenarioRunner::SettleProbe() {
    if (!world_.network)
        return;
    platform::HostReachability& probe = world_.network->Probe();
    const auto started = std::chrono::steady_clock::now();
    while (probe.AwaitingAnswer()) {
        const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - started;
        if (waited.count() > options_.max_real_wait_seconds)
            break;
        probe.WaitForActivity(kWaitSlice);
    }
}

}  // namespace app
