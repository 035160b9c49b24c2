#pragma once
// The `lumora` program's commands:
//   lumora run SCENARIO [--settings FILE] [--json]
//       plays one scenario with the real web client against the servers the settings name
//   lumora demo [--json] [--scenarios DIR]
//       starts the content server in-process on loopback with the demo tenant, points the
//       settings at it and plays every scenario of demo/scenarios/ in name order
// Both take the picture flags --frames DIR, --record FILE.mp4 and --frame-size WxH
// (app/screen_capture.h). The transcript goes to `out`, problems with the command line or the files
// to `err`. Exit status: 0 when every expectation held, 1 when one did not (or a step could not be
// played), 2 for a usage, settings or scenario error.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/scenario_runner.h"
#include "app/transcript.h"
#include "platform/settings.h"
#include "server/content_server.h"

namespace app {

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int DemoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int Usage(std::ostream& err);

// The demo's base folder (holding tenant/ and scenarios/): $LUMORA_SOURCE_DIR/demo, then a
// "demo" folder beside the executable or up to three folders above it, then the source
// tree the program was built from. Empty when none has demo/tenant.
std::filesystem::path FindDemoFolder();

// The app's settings pointing at a started content server (hosts, probe, its CA file).
platform::Settings SettingsFor(const server::ContentServer& content);

// Plays every *.json of `folder` (in name order) against `settings`; returns whether all passed.
struct SuiteResult {
    int scenarios = 0;
    int passed = 0;
    bool Passed() const { return scenarios == passed; }
};
SuiteResult PlayFolder(const std::filesystem::path& folder, const platform::Settings& settings,
                       Transcript& transcript, std::ostream& err, RunnerOptions options = {});

}  // namespace app
