#include "app/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "app/scenario_session.h"
#include "server/content_server.h"

namespace app {
namespace {

namespace fs = std::filesystem;

bool HasTenant(const fs::path& demo) {
    std::error_code ignored;
    return fs::is_directory(demo / "tenant", ignored);
}

fs::path ExecutableFolder() {
    std::error_code ignored;
    const fs::path self = fs::read_symlink("/proc/self/exe", ignored);
    return self.empty() ? fs::path() : self.parent_path();
}

struct CommonFlags {
    bool json = false;
    std::string frames_dir{};
    std::string record_file{};
    std::string frame_size = "540x960";
    std::string settings_file{};
    std::string scenarios_dir{};
    std::vector<std::string> positional{};
};

std::optional<CommonFlags> ParseFlags(const std::vector<std::string>& args, bool allow_settings,
                                      bool allow_scenarios) {
    CommonFlags flags;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "--json") {
            flags.json = true;
        } else if (arg == "--settings" && allow_settings && has_value) {
            flags.settings_file = args[++i];
        } else if (arg == "--scenarios" && allow_scenarios && has_value) {
            flags.scenarios_dir = args[++i];
        } else if (arg == "--frames" && has_value) {
            flags.frames_dir = args[++i];
        } else if (arg == "--record" && has_value) {
            flags.record_file = args[++i];
        } else if (arg == "--frame-size" && has_value) {
            flags.frame_size = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return std::nullopt;
        } else {
            flags.positional.push_back(arg);
        }
    }
    return flags;
}

TranscriptFormat FormatOf(const CommonFlags& flags) {
    return flags.json ? TranscriptFormat::Json : TranscriptFormat::Text;
}

// The pictures a run was asked for; throws std::invalid_argument for a bad size.
RunnerOptions PictureOptions(const CommonFlags& flags) {
    RunnerOptions options;
    options.capture.frame_size = ParseFrameSize(flags.frame_size);
    options.capture.frames_dir = flags.frames_dir;
    if (!flags.record_file.empty())
        options.capture.recording = std::make_shared<render::VideoEncoder>(
            flags.record_file, options.capture.frame_size.x, options.capture.frame_size.y);
    return options;
}

}  // namespace

int Usage(std::ostream& err) {
    err << "usage: lumora run SCENARIO [--settings FILE] [--json] [PICTURES]\n"
           "       lumora demo [--json] [--scenarios DIR] [PICTURES]\n"
           "       lumora app [--settings FILE] [--camera SOURCE]\n"
           "PICTURES: --frames DIR (a PNG at every expect and snapshot step)\n"
           "          --record FILE.mp4 (the run at 30 frames per second of virtual time)\n"
           "          --frame-size WxH (default 540x960)\n";
    return 2;
}

fs::path FindDemoFolder() {
    std::vector<fs::path> candidates;
    if (const char* source = std::getenv("LUMORA_SOURCE_DIR"))
        candidates.push_back(fs::path(source) / "demo");
    fs::path folder = ExecutableFolder();
    for (int up = 0; up <= 3 && !folder.empty(); ++up, folder = folder.parent_path())
        candidates.push_back(folder / "demo");
#ifdef LUMORA_SOURCE_DIR
    candidates.push_back(fs::path(LUMORA_SOURCE_DIR) / "demo");
#endif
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

SuiteResult PlayFolder(const fs::path& folder, const platform::Settings& settings,
                       Transcript& transcript, std::ostream& err, RunnerOptions options) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    SuiteResult suite;
    for (const auto& file : files) {
        ++suite.scenarios;
        try {
            const Scenario scenario = LoadScenario(file);
            if (PlayScenario(scenario, settings, transcript, options).Passed())
                ++suite.passed;
        } catch (const std::exception& error) {
            err << "lumora: " << error.what() << "\n";
        }
    }
    return suite;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto flags = ParseFlags(args, true, false);
    if (!flags || flags->positional.size() != 1)
        return Usage(err);
    try {
        const Scenario scenario = LoadScenario(flags->positional.front());
        platform::Settings settings = flags->settings_file.empty()
                                          ? platform::Settings::Defaults()
                                          : platform::Settings::FromFile(flags->settings_file);
        const RunnerOptions options = PictureOptions(*flags);
        Transcript transcript(&out, FormatOf(*flags));
        const bool passed = PlayScenario(scenario, settings, transcript, options).Passed();
        if (options.capture.recording)
            options.capture.recording->Finish();
        return passed ? 0 : 1;
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

int DemoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto flags = ParseFlags(args, false, true);
    if (!flags || !flags->positional.empty())
        return Usage(err);
    const fs::path demo = FindDemoFolder();
    if (demo.empty()) {
        err << "lumora: cannot find the demo folder (demo/tenant); set LUMORA_SOURCE_DIR to the "
               "source tree\n";
        return 2;
    }
    const fs::path scenarios =
        flags->scenarios_dir.empty() ? demo / "scenarios" : fs::path(flags->scenarios_dir);
    try {
        const RunnerOptions options = PictureOptions(*flags);
        ScratchDir server_data("server");
        server::ContentServer content(
            {.content_dir = demo / "tenant", .data_dir = server_data.Path()});
        content.Start();
        err << "lumora demo: content server " << content.ContentServerUrl() << ", share "
            << content.ShareHost() << ", CA file " << content.CaFile().string() << "\n";
        const platform::Settings settings = SettingsFor(content);
        Transcript transcript(&out, FormatOf(*flags));
        const SuiteResult suite = PlayFolder(scenarios, settings, transcript, err, options);
        if (options.capture.recording)
            options.capture.recording->Finish();
        err << "lumora demo: " << suite.passed << " of " << suite.scenarios
            << " scenarios passed\n";
        return suite.Passed() && suite.scenarios > 0 ? 0 : 1;
    } catch (const std::exception& error) {
        err << "lumora: " << error.what() << "\n";
        return 2;
    }
}

}  // namespace app
