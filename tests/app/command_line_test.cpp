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

struct Outcome {
    // Stays -1 unless a normal exit supplies a code, and no row expects -1.
    int status = -1;
    std::string out;
    std::string err;
};

// Reads in pieces of up to 4096 bytes until fread returns 0. A file that can't be opened gives an
// empty string, the same as an empty file.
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
    // The shell changes folder first, so relative paths in ARGS and both capture files land in
    // `folder`. ARGS stays unquoted for the shell to split: "run --help" arrives as two arguments.
    // The redirections create out.txt and err.txt even when the program prints nothing, which the
    // entry count in the test relies on.
    const std::string command = "cd '" + folder.string() + "' && '" + LUMORA_BINARY_DIR + "/" +
                                program + "' " + args + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code, hence the macros. It returns after the
    // program ends, so both files are complete when read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder / "out.txt"),
            Slurp(folder / "err.txt")};
}

struct Manner {
    // Becomes the end of the test's name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    const char* program;
    const char* args;
    int status;
    const char* out;  // a fragment stdout holds ("" for none)
    const char* err;  // a fragment stderr holds ("" for none)
};

// GoogleTest finds this by the argument's type and prints the command in its reports; without it
// they would show the struct's raw bytes.
void PrintTo(const Manner& manner, std::ostream* out) {
    *out << manner.program << " " << manner.args;
}

class CommandLine : public testing::TestWithParam<Manner> {};

TEST_P(CommandLine, BehavesAsUsersExpect) {
    // A new folder for each row, since the count below has to start from an empty one.
    test_support::TempDir folder;
    const Manner& manner = GetParam();
    const Outcome outcome = RunProgram(manner.program, manner.args, folder.Path());
    EXPECT_EQ(outcome.status, manner.status) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find(manner.out), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.err.find(manner.err), std::string::npos) << outcome.err;
    // Only the two capture files: no tool writes anything for --help or a bad option.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++entries;
    // For example, "cube n out.glb" must fail without leaving out.glb behind; that file would make
    // the count 3.
    EXPECT_EQ(entries, 2u);
}

// The rows keep one rule for exit codes: 0 for help and version, 2 for a command line or input
// that is refused. In the row with --settings=missing.json the complaint must name x.json, which
// shows that the option took its value from after the equals sign and x.json was read as the
// scenario.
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
        Manner{"database_unknown_option", "lumora-make-device-database", "--frob", 2, "",
               "--frob"}),
    [](const testing::TestParamInfo<Manner>& manner) { return manner.param.name; });

}  // namespace
