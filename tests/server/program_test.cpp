// The lumora-content-server program as an operator runs it: its options, its check of a
// content folder, and the settings file it prints and writes once it serves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/server_fixture.h"
#include "tests/support/tls_test_server.h"

// Runs the built server binary as a child process and judges it by its exit code, its output and
// the files it leaves. Spawn starts it with both output streams sent to files, and Finish waits
// for its end and reads them back; RunProgram joins the two for runs that end by themselves. Tests
// of a serving program wait for the settings file as the sign that it is up, send SIGTERM and then
// call Finish. posix_spawn takes environ so that the child gets this process's environment.
extern char** environ;

namespace server_test {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(LUMORA_BINARY_DIR) / "lumora-content-server";

struct Outcome {
    // Stays -1 when the program did not exit normally, for instance when a signal killed it, so it
    // cannot be mistaken for an expected code of 0, 1 or 2.
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Starts the program with `args`, its output going to files in `dir`; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& dir) {
    std::vector<char*> argv;
    std::string program = kProgram.string();
    argv.push_back(program.data());
    // posix_spawn wants pointers to writable characters, and args is const. The pointers lead into
    // these copies, so the vector must not grow or change between here and the spawn.
    std::vector<std::string> copies = args;
    for (auto& arg : copies) {
        argv.push_back(arg.data());
    }
    // The argument list ends with a null pointer: one argument "--check" gives the program path,
    // "--check" and null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptor 1 is standard output and 2 is standard error. Both files are truncated on
    // opening, so a second run in the same folder does not see the first one's text.
    posix_spawn_file_actions_addopen(&files, 1, (dir / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, (dir / "err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. The program is given by its path,
    // and PATH is not searched.
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    EXPECT_EQ(rc, 0) << "cannot start " << kProgram;
    return pid;
}

// Blocks until the process ends, and reads the files only then, so the output is complete. A
// serving program must have been told to stop first, or this waits forever.
Outcome Finish(pid_t pid, const fs::path& dir) {
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileBytes(dir / "out.txt"),
            FileBytes(dir / "err.txt")};
}

// Only for arguments that make the program end by itself. The folder stays in scope until Finish
// has read both files into strings.
Outcome RunProgram(const std::vector<std::string>& args) {
    test_support::TempDir dir;
    return Finish(Spawn(args, dir.Path()), dir.Path());
}

TEST(Program, OptionsAreCheckedAndHelpListsThemAll) {
    for (const char* help : {"--help", "-h"}) {
        const Outcome outcome = RunProgram({help});
        EXPECT_EQ(outcome.exit_code, 0);
        for (const char* option : {"--content", "--data", "--port", "--share-port", "--database",
                                   "--access-log", "--error-log", "--write-settings", "--check",
                                   "--plain-http", "--hash-password", "--version"}) {
            EXPECT_NE(outcome.out.find(option), std::string::npos) << option;
        }
    }
    EXPECT_EQ(RunProgram({"--version"}).out, "2.5\n");  // as the other programs print it
    // Each entry pairs a command line with text that must occur somewhere in standard error, from
    // a bare option name to a whole message. Both "--port=99999" and "--port 0" forms are tried,
    // with values just outside the range or not wholly numeric.
    const struct {
        std::vector<std::string> args;
        std::string named;
    } refused[] = {
        {{"--content", "x", "--data", "y", "--port=99999"},
         "--port must be a number from 1 to 65535, got \"99999\""},
        {{"--content=x", "--data=y", "--port", "0"}, "--port must be a number"},
        {{"--content", "x", "--data", "y", "--port", "abc"},
         "lumora-content-server: --port must be a number from 1 to 65535, got \"abc\""},
        {{"--content", "x", "--data", "y", "--share-port", "80x"}, "--share-port must be"},
        {{"--content", "x", "--data", "y", "--porrt", "1"}, "--porrt"},
        {{"--data", "y"}, "--content"},
        {{"--content", "x"}, "--data"},
    };
    for (const auto& c : refused) {
        const Outcome outcome = RunProgram(c.args);
        // Exit code 2 stands for a wrong command line; a content check that finds a fault ends
        // with 1 instead.
        EXPECT_EQ(outcome.exit_code, 2) << c.named;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
    }
}

TEST(Program, CheckNamesBadFilesAndExitsOne) {
    test_support::TempDir folder;
    fs::create_directories(folder.Path() / "markers");
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the program starts.
    std::ofstream(folder.Path() / "version.json") << R"({"version": "1.0"})";
    EXPECT_EQ(RunProgram({"--check", "--content", folder.Path().string()}).exit_code, 0);
    std::ofstream(folder.Path() / "markers" / "page.json") << "not json";
    const Outcome outcome = RunProgram({"--check", "--content", folder.Path().string()});
    EXPECT_EQ(outcome.exit_code, 1);
    // Findings about files go to standard output, with the path given relative to the content
    // folder.
    EXPECT_NE(outcome.out.find("markers/page.json: not JSON\n"), std::string::npos) << outcome.out;

    // A missing folder is reported on standard error instead, and standard output stays empty.
    const Outcome missing = RunProgram({"--check", "--content", "/nonexistent/tenant"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err,
              "lumora-content-server: --check: no content folder /nonexistent/tenant\n");
    EXPECT_EQ(missing.out, "");
}

TEST(Program, HashPasswordPrintsAWholeAccountsEntry) {
    test_support::TempDir dir;
    std::ofstream(dir.Path() / "password.txt") << "correct horse battery\n";
    // This run goes through the shell because Spawn does not redirect standard input. The single
    // quotes keep paths with spaces in one piece.
    const std::string command = "'" + std::string(LUMORA_BINARY_DIR) +
                                "/lumora-content-server' --hash-password < '" +
                                (dir.Path() / "password.txt").string() + "' > '" +
                                (dir.Path() / "entry.json").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // parse throws on anything but one JSON value, so a prompt or note mixed into standard output
    // would fail the test.
    const auto entry = nlohmann::json::parse(FileBytes(dir.Path() / "entry.json"));
    for (const char* key : {"email", "user_id", "salt", "iterations", "hash", "expires_in_days"})
        EXPECT_TRUE(entry.contains(key)) << key;
    EXPECT_EQ(entry["hash"].get<std::string>().size(), 64u);
}

TEST(Program, PrintsAndWritesTheAppSettingsOnceItServes) {
    test_support::TempDir dir;
    const fs::path settings = dir.Path() / "app-settings.json";
    const pid_t pid = Spawn({"--content", DemoTenant().string(), "--data",
                             (dir.Path() / "data").string(), "--write-settings", settings.string()},
                            dir.Path());
    // Looks every 50 ms, at most 600 times, so it waits up to about 30 seconds and goes on as soon
    // as the file appears.
    for (int i = 0; i < 600 && !fs::exists(settings); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(settings)) << FileBytes(dir.Path() / "err.txt");
    // The file is read as soon as it is seen, so the test relies on it appearing with its whole
    // content.
    const auto written = nlohmann::json::parse(FileBytes(settings));
    EXPECT_EQ(written["ca_file"], (dir.Path() / "data" / "ca.pem").string());
    // rfind with position 0 can match only at the start, so the result is 0 just when the URL
    // begins with this prefix. The port differs between runs and is left open.
    EXPECT_EQ(written["content_server"].get<std::string>().rfind("https://127.0.0.1:", 0), 0u);
    kill(pid, SIGTERM);
    const Outcome outcome = Finish(pid, dir.Path());
    // SIGTERM has to lead to an orderly exit with code 0; dying from the signal would show up as
    // -1.
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(nlohmann::json::parse(outcome.out), written);  // stdout is the settings file alone
}

TEST(Program, BehindAProxyTheStartUpLineNamesWhereItListensToo) {
    test_support::TempDir dir;
    const fs::path settings = dir.Path() / "app-settings.json";
    const pid_t pid =
        Spawn({"--content", DemoTenant().string(), "--data", (dir.Path() / "data").string(),
               "--write-settings", settings.string(), "--public-content-url",
               "https://content.example.org/", "--public-share-host", "https://share.example.org"},
              dir.Path());
    for (int i = 0; i < 600 && !fs::exists(settings); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(settings)) << FileBytes(dir.Path() / "err.txt");
    kill(pid, SIGTERM);
    const Outcome outcome = Finish(pid, dir.Path());
    // The public addresses are printed just as they were given, one with its final slash and one
    // without, and end the line.
    EXPECT_NE(outcome.err.find("on https://content.example.org/ and https://share.example.org\n"),
              std::string::npos)
        << outcome.err;
    // The local addresses still have to be named, since those are what the proxy connects to. The
    // ports are not fixed here, so the text compared stops at the colon.
    EXPECT_NE(outcome.err.find("  listening on https://127.0.0.1:"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(" and https://127.0.0.2:"), std::string::npos) << outcome.err;
}

// Plain HTTP is for a proxy in front, and the start-up lines say so.
TEST(Program, PlainHttpSaysItIsForAProxyInFront) {
    test_support::TempDir dir;
    const fs::path settings = dir.Path() / "app-settings.json";
    const pid_t pid =
        Spawn({"--content", DemoTenant().string(), "--data", (dir.Path() / "data").string(),
               "--plain-http", "--write-settings", settings.string()},
              dir.Path());
    for (int i = 0; i < 600 && !fs::exists(settings); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(settings)) << FileBytes(dir.Path() / "err.txt");
    kill(pid, SIGTERM);
    const Outcome outcome = Finish(pid, dir.Path());
    // The two literals join into one string, so the whole sentence must stand on a single line of
    // the output.
    EXPECT_NE(outcome.err.find("  plain HTTP: for a TLS proxy in front only; readers' apps speak "
                               "HTTPS, so hand them settings with the proxy's URLs"),
              std::string::npos)
        << outcome.err;
    // Without TLS the printed settings carry an http address, which shows that the option changes
    // the settings as well as the start-up text.
    EXPECT_EQ(nlohmann::json::parse(outcome.out)["content_server"].get<std::string>().rfind(
                  "http://127.0.0.1:", 0),
              0u);
}

// Without --port the first start's ports are kept in the data folder, so the settings handed
// to readers work after a restart.
TEST(Program, PortsChosenOnceAreKeptAcrossRestarts) {
    test_support::TempDir dir;
    const fs::path settings = dir.Path() / "app-settings.json";
    // Does one whole start and stop and returns the printed settings with the dashboard line. Each
    // call uses the same data folder, which is what carries the ports from one run to the next.
    const auto serve = [&] {
        // The old file must go first. Otherwise the second run's wait would end at once on the
        // first run's file, and SIGTERM could arrive before the program serves.
        fs::remove(settings);
        // No content or share port is given, and the dashboard asks for port 0, which by
        // convention lets the system choose a free one.
        const std::vector<std::string> args = {"--content",        DemoTenant().string(),
                                               "--data",           (dir.Path() / "data").string(),
                                               "--dashboard",      "127.0.0.1:0",
                                               "--write-settings", settings.string()};
        const pid_t pid = Spawn(args, dir.Path());
        for (int i = 0; i < 600 && !fs::exists(settings); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(fs::exists(settings)) << FileBytes(dir.Path() / "err.txt");
        kill(pid, SIGTERM);
        const Outcome outcome = Finish(pid, dir.Path());
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        const std::string err = outcome.err;
        // Cuts out the dashboard line from its indent up to the line break, or gives an empty
        // string if there is none.
        const size_t at = err.find("  dashboard ");
        return std::pair{nlohmann::json::parse(outcome.out),
                         at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at)};
    };
    const auto [first, first_dashboard] = serve();
    const auto [second, second_dashboard] = serve();
    // Compares the whole settings, so a change in any value fails, not just one in a port.
    EXPECT_EQ(second, first);
    // Without this check, two runs that print no dashboard line would compare as equal and pass.
    EXPECT_FALSE(first_dashboard.empty());
    EXPECT_EQ(second_dashboard, first_dashboard);
    const auto kept = nlohmann::json::parse(FileBytes(dir.Path() / "data" / "ports.json"));
    EXPECT_EQ("https://127.0.0.1:" + std::to_string(kept["content"].get<int>()) + "/",
              first["content_server"]);
}

}  // namespace
}  // namespace server_test
