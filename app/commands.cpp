/*
 * Carries out the program's commands and turns their results into exit codes. Running one scenario
 * and running the demo suite share a path: settings come from an embedded server or, for a single
 * run, a file, picture options are built, scenarios are played into a transcript, and the film is
 * finished last. The object listing instead starts a world on scratch data and reads its scenes.
 * Helpers signal failure by throwing; the run, demo and objects commands catch standard
 * exceptions, print the message to the error stream and return 2.
 */
#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/scenario/object_lookup.h"
#include "app/scenario/vocabulary.h"
#include "engine/scene.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The error code overload makes an unreadable or missing path count as no tenant, so the search
// can go on to its next candidate instead of throwing.
bool HasTenant(const fs::path& demo) {
    std::error_code ignored;
    return fs::is_directory(demo / "tenant", ignored);
}

// Depends on Linux's /proc. When the link cannot be read the result is an empty path, which
// callers must test before building on it.
fs::path ExecutableFolder() {
    std::error_code ignored;
    const fs::path self = fs::read_symlink("/proc/self/exe", ignored);
    return self.empty() ? fs::path() : self.parent_path();
}

fs::path DemoFolderOrThrow() {
    fs::path demo = FindDemoFolder();
    if (demo.empty())
        throw std::runtime_error(
            "cannot find the demo folder (demo/tenant); set LUMORA_SOURCE_DIR to the source "
            "tree");
    return demo;
}

std::vector<fs::path> ScenarioFiles(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("no scenario folder " + folder.string());
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the suite play in name order on
    // every machine.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// The first candidate with a tenant folder wins, so a LUMORA_SOURCE_DIR that lacks one falls
// through to the next place. For an executable in /src/build/debug, the loop tries
// /src/build/debug/demo, /src/build/demo, /src/demo and /demo, after the installed data folder.
fs::path FindDemoFolder() {
    std::vector<fs::path> candidates;
    if (const char* source = std::getenv("LUMORA_SOURCE_DIR"))
        candidates.push_back(fs::path(source) / "demo");
    fs::path folder = ExecutableFolder();
    // Installed: <prefix>/bin/lumora beside <prefix>/share/lumora-ar.
    if (!folder.empty())
        candidates.push_back(folder.parent_path() / LUMORA_INSTALL_DATADIR / "lumora-ar");
    // A build tree: build/<preset>/lumora below the source tree's demo folder.
    for (int up = 0; up <= 3 && !folder.empty(); ++up, folder = folder.parent_path())
        candidates.push_back(folder / "demo");
    for (const auto& candidate : candidates) {
        if (HasTenant(candidate))
            return candidate;
    }
    return {};
}

platform::Settings SettingsFor(const server::ContentServer& content) {
    platform::Settings settings = platform::Settings::Defaults();
    settings.content_server = content.ContentServerUrl();
    settings.share_host = content.ShareHost();
    settings.account_api = content.AccountApiUrl();
    settings.account_site = content.AccountSiteUrl();
    settings.probe_url = content.ProbeUrl();
    settings.ca_file = content.CaFile().string();
    settings.Validate();
    return settings;
}

EmbeddedDemoServer::EmbeddedDemoServer() : demo_(DemoFolderOrThrow()) {
    // The scratch folder is a member declared before the server, so it exists when its path is
    // passed here and is destroyed only after the server.
    content_ = std::make_unique<server::ContentServer>(
        server::ContentServer::Options{.content_dir = demo_ / "tenant", .data_dir = data_.Path()});
    content_->Start();
    // Taken after Start, since these settings must point at a running server.
    settings_ = SettingsFor(*content_);
}

std::string EmbeddedDemoServer::Describe() const {
    return "content server " + content_->ContentServerUrl() + ", share " + content_->ShareHost() +
           ", CA file " + content_->CaFile().string();
}

SuiteResult PlayFolder(const fs::path& folder, const platform::Settings& settings,
                       Transcript& transcript, RunnerOptions options) {
    SuiteResult suite;
    // A missing folder throws out of here and ends the suite, unlike a bad scenario file, which
    // costs only its own entry.
    for (const auto& file : ScenarioFiles(folder)) {
        ++suite.scenarios;
        // Starts as failed, so a scenario that throws while loading or playing still counts as
        // one, keeps the exception's text as its problem, and lets the next file run.
        ScenarioOutcome outcome{file.stem().string(), false, ""};
        try {
            const Scenario scenario = LoadScenario(file);
            const RunResult result = PlayScenario(scenario, settings, transcript, options);
            outcome.passed = result.Passed();
            outcome.problem = result.first_problem;
        } catch (const std::exception& error) {
            outcome.problem = error.what();
        }
        suite.passed += outcome.passed ? 1 : 0;
        suite.outcomes.push_back(std::move(outcome));
    }
    return suite;
}

// The runner's picture options; throws std::invalid_argument for a bad size and
// std::runtime_error when the film cannot be started.
RunnerOptions PictureOptions(const PictureFlags& flags) {
    RunnerOptions options;
    // Parsed even when nothing is filmed, so a bad size is refused before any scenario plays; the
    // encoder below takes its dimensions from the result.
    options.capture.frame_size = ParseFrameSize(flags.frame_size);
    options.capture.frames_dir = flags.frames_dir;
    if (!flags.record_file.empty())
        options.capture.recording = std::make_shared<render::VideoEncoder>(
            flags.record_file, options.capture.frame_size.x, options.capture.frame_size.y);
    return options;
}

// Called once after the last scenario, because copies of the options share one encoder and a whole
// suite goes into a single film. Does nothing when no record file was asked for.
void FinishFilm(const RunnerOptions& options) {
    if (options.capture.recording)
        options.capture.recording->Finish();
}

std::string OutcomeLine(const ScenarioOutcome& outcome) {
    if (outcome.passed)
        return "passed  " + outcome.name;
    return "FAILED  " + outcome.name + (outcome.problem.empty() ? "" : ": " + outcome.problem);
}

int RunCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    try {
        // Loaded first, so an unusable scenario file ends the command before a server is started.
        const Scenario scenario = LoadScenario(options.scenario);
        // Declared outside the branch to keep the server and its scratch data alive until the
        // scenario has been played; it stays empty when a settings file is given.
        std::optional<EmbeddedDemoServer> demo;
        platform::Settings settings;
        if (options.settings_file.empty()) {
            demo.emplace();
            err << "lumora run: the embedded demo tenant: " << demo->Describe() << "\n";
            settings = demo->Settings();
        } else {
            settings = platform::Settings::FromFile(options.settings_file);
        }
        RunnerOptions runner = PictureOptions(options.pictures);
        runner.poses_file = options.poses_file;
        Transcript transcript(&out, options.format, KeepEvents::No);
        const RunResult result = PlayScenario(scenario, settings, transcript, runner);
        // Runs before the exit code is chosen, so a failed scenario's film is finished as well.
        FinishFilm(runner);
        return result.Passed() ? 0 : 1;
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

int DemoCommand(const DemoOptions& options, std::ostream& out, std::ostream& err) {
    try {
        EmbeddedDemoServer demo;
        err << "lumora demo: " << demo.Describe() << "\n";
        const fs::path scenarios =
            options.scenarios.empty() ? demo.DemoFolder() / "scenarios" : options.scenarios;
        const bool transcripts = options.report == DemoReport::Transcripts;
        const RunnerOptions runner = PictureOptions(options.pictures);
        // In summary mode the transcript gets no output stream, leaving stdout to the outcome
        // lines.
        Transcript transcript(transcripts ? &out : nullptr, options.format, KeepEvents::No);
        const SuiteResult suite = PlayFolder(scenarios, demo.Settings(), transcript, runner);
        FinishFilm(runner);
        // With the transcripts on stdout, the summary goes beside the other notes.
        std::ostream& summary = transcripts ? err : out;
        for (const ScenarioOutcome& outcome : suite.outcomes)
            summary << OutcomeLine(outcome) << "\n";
        summary << suite.passed << " of " << suite.scenarios << " scenarios passed\n";
        // An empty folder gives 0 passed of 0, which Passed() accepts; the extra count check makes
        // that exit with 1.
        return suite.Passed() && suite.scenarios > 0 ? 0 : 1;
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

int ObjectsCommand(const std::string& scene, std::ostream& out, std::ostream& err) {
    try {
        // Declared before the world, so the folder outlives it, and the listing works on its own
        // scratch data.
        ScratchDir data("objects");
        platform::Settings settings = platform::Settings::Defaults();
        settings.data_dir = data.Path().string();
        AppWorld world(settings);
        world.Start();
        auto& scenes = world.runtime.scenes();
        // An empty name, or a scene that Start has already loaded, needs no further loading.
        if (!scene.empty() && !scenes.IsLoaded(scene)) {
            if (!scenes.IsRegistered(scene)) {
                err << "lumora: no scene '" << scene << "' (Main, GroundPlane, Notification)\n";
                return 2;
            }
            scenes.LoadScene(scene);
            // The requested scene is applied by a frame, so one must run before fields and objects
            // are read.
            world.runtime.Frame();
        }
        // The "Class.field" names of each object, as the fields hold them now.
        std::map<const engine::GameObject*, std::vector<std::string>> fields;
        std::vector<std::string> empty;
        for (const std::string& name : scenes.fields().Names()) {
            const auto reading = scenes.fields().Read(name);
            if (reading && reading->object)
                fields[reading->object].push_back(name);
            else if (reading && reading->state != engine::FieldState::OwnerGone)
                empty.push_back(name);
        }
        for (engine::Scene* loaded : scenes.LoadedScenes()) {
            out << "scene " << loaded->name() << "\n";
            for (engine::GameObject* object : loaded->AllObjects()) {
                out << "  " << object->name();
                // Indexing the map gives an object that no field refers to an empty list, so just
                // its name is printed.
                for (const std::string& name : fields[object])
                    out << "  " << name;
                out << (object->activeInHierarchy() ? "" : "  (hidden)") << "\n";
            }
        }
        out << "fields holding nothing yet\n";
        for (const std::string& name : empty)
            out << "  " << name << "\n";
        out << "operations\n";
        for (const std::string& name : OperationNames(scenes))
            out << "  " << name << "\n";
        return 0;
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

int VocabularyCommand(std::ostream& out) {
    out << "## Steps\n\n" << StepTable() << "\n## Expectations\n\n" << ExpectationTable();
    return 0;
}

}  // namespace app
