#include "app/scenario/scenario_session.h"

#include <stdlib.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/app_world.h"
#include "app/scenario/scenario_runner.h"
#include "platform/device_identity.h"
#include "platform/host/host_web.h"

namespace app {

ScratchDir::ScratchDir(const std::string& what) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("lumora-" + what + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

RunResult PlayScenario(const Scenario& scenario, platform::Settings settings,
                       Transcript& transcript, RunnerOptions options) {
    settings.Override(scenario.settings);
    std::optional<ScratchDir> scratch;
    if (settings.data_dir.empty()) {
        scratch.emplace("app");
        settings.data_dir = scratch->Path().string();
    }
    // The phone's id: the settings' one, else the one kept in the data folder (a fresh folder
    // makes a new one), so a kept folder is the same phone run after run.
    settings.device_id = platform::ResolveDeviceId(settings);
    platform::HostWeb web({.ca_file = settings.ca_file});
    RunResult result;
    {
        AppWorld world(settings, &web,
                       UsesCamera(scenario.steps) ? WorldTracker::Vision : WorldTracker::Scripted);
        ScenarioRunner runner(world, &web, transcript, options);
        result = runner.Run(scenario);
    }
    return result;
}

}  // namespace app
