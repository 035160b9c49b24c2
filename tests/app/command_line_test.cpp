// The programs' command-line manners, run as a user runs them: help to stdout with exit 0,
// the project's version, --opt=value, unknown options named, a folder as SCENARIO said so,
// a tool's --help writing nothing to disk.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "build_settings.h"
#include "tests/support/tls_test_server.h"

namespace {

// `status` is the exit code, or -1 when the command did not end by a normal exit.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in blocks until fread returns 0. A file that cannot be opened gives an empty string, not
// an error.
std::string Slurp(const std::filesystem::path& file) {
    std::string text;
    if (FILE* in = std::fopen(file.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t read = std::fread(buffer, 1, sizeof buffer, in))
            text.append(buffer, read);
        std::fclose(in);
    }
    return text;
}

// Runs PROGRAM ARGS in `folder`, stdout and stderr kept apart.
Outcome RunProgram(const std::string& program, const std::string& args,
                   const std::filesystem::path& folder) {
    // `args` stays unquoted so that the shell splits it: "run --frob" becomes two arguments and ""
    // becomes none. The folder and program paths are in single quotes and so must not contain one.
    // Because of the cd, relative paths in `args` and both capture files belong to `folder`.
    const std::string command = "cd '" + folder.string() + "' && '" + LUMORA_BINARY_DIR + "/" +
                                program + "' " + args + " >out.txt 2>err.txt";
    // std::system waits for the command to end, so the capture files are complete when read. It
    // returns a wait status, which has to be unpacked to get the exit code.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder / "out.txt"),
            Slurp(folder / "err.txt")};
}

// One command line and what it should produce. `name` becomes part of the test's name, so it has
// to be unique and made of letters, digits and underscores. An empty fragment is found in any
// text, so "" leaves that stream unchecked and does not demand silence.
struct Manner {
    const char* name;
    const char* program;
    const char* args;
    int status;
    const char* out;  // a fragment stdout holds ("" for none)
    const char* err;  // a fragment stderr holds ("" for none)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Manner.
// Failures then show the command line in place of the struct's raw bytes.
void PrintTo(const Manner& manner, std::ostream* out) {
    *out << manner.program << " " << manner.args;
}

class CommandLine : public testing::TestWithParam<Manner> {};

TEST_P(CommandLine, BehavesAsUsersExpect) {
    // Each case gets its own folder; the count of entries at the end relies on it starting empty.
    test_support::TempDir folder;
    const Manner& manner = GetParam();
    const Outcome outcome = RunProgram(manner.program, manner.args, folder.Path());
    EXPECT_EQ(outcome.status, manner.status) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find(manner.out), std::string::npos) << outcome.out;
    // A refusal says what is wrong in its first line.
    EXPECT_NE(outcome.err.substr(0, outcome.err.find('\n')).find(manner.err), std::string::npos)
        << outcome.err;
    // Only the two capture files: no tool writes anything for --help or a bad option.
    std::size_t entries = 0;
    // The iterator leaves out "." and "..", and a folder made by a tool would count as an entry
    // too.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u);
}

// The exit codes follow one scheme: 0 for help and version, 2 for a command line the program
// refuses, including a scenario or scene it cannot find, and 1 when the output cannot be written.
// Relative names resolve in the fresh folder, so "out/mydb" lacks its folder and "run ." names
// that folder itself. In the --settings=missing.json case the complaint is about x.json, which
// shows the option was split at the equals sign. Versions are compared with
// build_settings::kVersion, so a new version needs no edit here.
INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLine,
    testing::Values(
        Manner{"lumora_help", "lumora", "--help", 0, "run", ""},
        Manner{"lumora_help_lists_every_option", "lumora", "-h", 0, "--scenarios", ""},
        Manner{"lumora_version", "lumora", "--version", 0, build_settings::kVersion, ""},
        Manner{"lumora_run_help", "lumora", "run --help", 0, "--settings", ""},
        Manner{"lumora_unknown_option", "lumora", "run --frob", 2, "", "--frob"},
        Manner{"lumora_unknown_command", "lumora", "jump", 2, "", "jump"},
        Manner{"lumora_no_command", "lumora", "", 2, "", "give a command"},
        Manner{"lumora_option_equals_value", "lumora", "run --settings=missing.json x.json", 2, "",
               "no scenario file x.json"},
        Manner{"lumora_scenario_is_a_folder", "lumora", "run .", 2, "",
               "is a folder, not a scenario file"},
        Manner{"lumora_objects_unknown_scene", "lumora", "objects Nowhere", 2, "",
               "no scene 'Nowhere'"},
        Manner{"bundle_help", "lumora-make-bundle", "--help", 0, "MODEL NAME FILE", ""},
        Manner{"bundle_version", "lumora-make-bundle", "--version", 0, build_settings::kVersion,
               ""},
        Manner{"bundle_unknown_option", "lumora-make-bundle", "--frob", 2, "", "--frob"},
        Manner{"bundle_unknown_model", "lumora-make-bundle", "cube n out.glb", 2, "",
               "no model \"cube\""},
        Manner{"database_help", "lumora-make-device-database", "-h", 0, "DESCRIPTION", ""},
        Manner{"database_version", "lumora-make-device-database", "--version", 0,
               build_settings::kVersion, ""},
        Manner{"database_unknown_option", "lumora-make-device-database", "--frob", 2, "", "--frob"},
        Manner{"database_missing_folder", "lumora-make-device-database", "d.json out/mydb", 1, "",
               "lumora-make-device-database: cannot write out/mydb.xml and .dat: no folder out "
               "(No such file or directory)"},
        Manner{"bundle_missing_folder", "lumora-make-bundle", "robot r /nonexistent/b/robot", 1, "",
               "lumora-make-bundle: cannot write /nonexistent/b/robot: no folder /nonexistent/b"},
        Manner{"bundle_missing_demo_folder", "lumora-make-bundle", "/nonexistent/bundles", 1, "",
               "no folder /nonexistent/bundles"},
        Manner{"feed_help", "lumora-make-camera-feed", "--help", 0, "--page", ""},
        Manner{"feed_version", "lumora-make-camera-feed", "--version", 0, build_settings::kVersion,
               ""},
        Manner{"feed_unknown_option", "lumora-make-camera-feed", "--frob", 2, "", "--frob"},
        Manner{"feed_no_files", "lumora-make-camera-feed", "", 2, "",
               "give SCRIPT.json VIDEO.mp4 TRUTH.jsonl, or --page NAME PAGE.png"},
        Manner{"feed_page_missing_folder", "lumora-make-camera-feed",
               "--page page_video_loop /nonexistent/p.png", 1, "",
               "cannot write /nonexistent/p.png: no folder /nonexistent"},
        Manner{"feed_page_bad_size", "lumora-make-camera-feed", "--page p p.png 10 abc", 2, "",
               "page size must be 64 to 4096 pixels a side"},
        Manner{"server_version", "lumora-content-server", "--version", 0, build_settings::kVersion,
               ""},
        Manner{"server_help_names_the_program", "lumora-content-server", "--help", 0,
               "Usage: lumora-content-server ", ""},
        Manner{"server_port_not_a_number", "lumora-content-server",
               "--content c --data d --port abc", 2, "",
               "lumora-content-server: --port must be a number from 1 to 65535, got \"abc\""}),
    [](const testing::TestParamInfo<Manner>& manner) { return manner.param.name; });

}  // namespace
