#pragma once
// One scenario played on a fresh app: the settings (the given ones, then the scenario's
// overrides), a data folder (the one the settings name, else a fresh temporary folder removed
// afterwards, so every run starts like a first install), the real web client verifying TLS
// against the settings' CA file, the simulated phone, the runner. Used by `lumora run`,
// `lumora demo` and the end-to-end tests.

#include <filesystem>
#include <string>

#include "app/scenario/scenario.h"
#include "app/scenario/scenario_runner.h"
#include "app/scenario/transcript.h"
#include "platform/settings.h"

namespace app {

// Throws platform::SettingsError when the scenario's overrides are invalid.
RunResult PlayScenario(const Scenario& scenario, platform::Settings settings,
                       Transcript& transcript, RunnerOptions options = {});

// A fresh folder under the system's temporary folder ("lumora-<what>-XXXXXX"), removed with
// its contents when this goes away.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& what);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace app
