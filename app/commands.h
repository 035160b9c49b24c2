#pragma once
// The `lumora` program's commands (app/main.cpp parses the command line with CLI11):
//   lumora run SCENARIO [--settings FILE] [--json] [--poses FILE]
//       plays one scenario with the real web client; against the servers the settings name,
//       or, without --settings, against the embedded demo tenant (as `lumora demo` does);
//       --poses writes one JSON line per camera frame the vision tracker processed
//   lumora demo [--verbose | --json] [--scenarios DIR]
//       starts the content server in-process on loopback with the demo tenant, points the
//       settings at it and plays every scenario of demo/scenarios/ in name order: one line
//       per scenario and a total, or (--verbose, --json) the whole transcripts
//   lumora objects [SCENE]
//       lists what a scenario can name in a scene: objects, "Class.field" names, operations
//   lumora vocabulary
//       prints the tables of steps and expectations docs/scenarios.md shows
// run and demo also take --frames DIR, --record FILE.mp4 and --frame-size WxH (PictureFlags).
// The transcript goes to `out`, problems with the command line or the files to `err`.
// Exit status: 0 when every expectation held, 1 when one did not (or a step could not be
// played), 2 for a usage, settings or scenario error.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/scenario/scenario_runner.h"
#include "app/scenario/scenario_session.h"
#include "app/scenario/transcript.h"
#include "platform/settings.h"
#include "server/content_server.h"

namespace app {

// Pictures of a run (app/scenario/screen_capture.h): a PNG at every expect and snapshot step into
// frames_dir, the whole run filmed into record_file, at frame_size ("WxH").
struct PictureFlags {
    std::filesystem::path frames_dir;
    std::filesystem::path record_file;
    std::string frame_size = "540x960";
};

struct RunOptions {
    std::filesystem::path scenario;
    std::string settings_file;  // "" = the embedded demo tenant
    TranscriptFormat format = TranscriptFormat::Text;
    PictureFlags pictures{};
    std::string poses_file;  // "" = none
};
int RunCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

enum class DemoReport { Summary, Transcripts };
struct DemoOptions {
    std::filesystem::path scenarios;  // "" = demo/scenarios
    DemoReport report = DemoReport::Summary;
    TranscriptFormat format = TranscriptFormat::Text;
    PictureFlags pictures{};
};
int DemoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err);

int ObjectsCommand(const std::string& scene, std::ostream& out, std::ostream& err);
int VocabularyCommand(std::ostream& out);

// The demo's base folder (holding tenant/ and scenarios/): $LUMORA_SOURCE_DIR/demo, then a
// "demo" folder beside the executable or up to three folders above it, then the source
// tree the program was built from. Empty when none has demo/tenant.
std::filesystem::path FindDemoFolder();

// The app's settings pointing at a started content server (hosts, probe, its CA file).
platform::Settings SettingsFor(const server::ContentServer& content);

// The demo tenant's content server, started in-process on loopback with a scratch data folder.
class EmbeddedDemoServer {
  public:
    // Throws std::runtime_error when the demo folder cannot be found or the server not started.
    EmbeddedDemoServer();
    const std::filesystem::path& DemoFolder() const { return demo_; }
    const platform::Settings& Settings() const { return settings_; }
    // "content server https://..., share ..., CA file ..."
    std::string Describe() const;

  private:
    std::filesystem::path demo_;
    ScratchDir data_{"server"};
    std::unique_ptr<server::ContentServer> content_;
    platform::Settings settings_;
};

// One scenario's outcome in a suite.
struct ScenarioOutcome {
    std::string name;  // the file's name without .json
    bool passed = false;
    std::string problem;  // the first failure, or why it could not be played
};
struct SuiteResult {
    int scenarios = 0;
    int passed = 0;
    std::vector<ScenarioOutcome> outcomes;
    bool Passed() const { return scenarios == passed; }
};
// Plays every *.json of `folder` (in name order) against `settings`.
SuiteResult PlayFolder(const std::filesystem::path& folder, const platform::Settings& settings,
                       Transcript& transcript, RunnerOptions options = {});

// "passed  01-start-up" / "FAILED  05-premium: FAILED step 4 (expect): ..."
std::string OutcomeLine(const ScenarioOutcome& outcome);

}  // namespace app
