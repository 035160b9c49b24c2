// Stored preferences: defaults, round trips through the file, crash safety under SIGKILL,
// corrupt files kept aside, owner-only modes, secrets masked.

#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/durable_file.h"
#include "engine/log.h"
#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"

namespace engine {
namespace {

using test_support::TempDir;

using test_support::ModeOf;
using test_support::ReadFile;

TEST(Prefs, MissingKeysReadAsTheDefaultAndWriteNothing) {
    TempDir dir;
    Prefs prefs(dir.Path() / "data");
    EXPECT_EQ(prefs.GetString("SESSIONID"), "");
    EXPECT_EQ(prefs.GetInt("FirstTime", 1), 1);
    // Reading with a default must not store that default.
    EXPECT_FALSE(prefs.HasKey("FirstTime"));
    // With nothing to write, Save succeeds without creating a file.
    EXPECT_TRUE(prefs.Save());
    EXPECT_FALSE(std::filesystem::exists(prefs.File()));
}

TEST(Prefs, ValuesSurviveAReloadAndTypesDoNotMix) {
    TempDir dir;
    {
        // The block ends this object before the reload, so the values checked below can only come
        // from the file.
        Prefs prefs(dir.Path());
        prefs.SetString("Email", "ann@example.com");
        prefs.SetInt("IsFB", 1);
        prefs.SetInt("FirstTime", 0);
        prefs.SetString("TimeStamp", "2024-01-01\n");
        // The key is set and deleted before any save, so it must not reach the file; the later
        // read gives the default 1 and not the 0 set here.
        prefs.DeleteKey("FirstTime");
        EXPECT_TRUE(prefs.Save());
    }
    Prefs prefs(dir.Path());
    EXPECT_EQ(prefs.GetString("Email"), "ann@example.com");
    EXPECT_EQ(prefs.GetInt("IsFB"), 1);
    EXPECT_EQ(prefs.GetString("TimeStamp"), "2024-01-01\n");
    EXPECT_FALSE(prefs.HasKey("FirstTime"));
    EXPECT_EQ(prefs.GetInt("FirstTime", 1), 1);
    EXPECT_EQ(prefs.GetString("IsFB", "none"), "none");  // an integer is no text
    // Text read as an integer gives the caller's default, not a converted value such as 0.
    EXPECT_EQ(prefs.GetInt("Email", 7), 7);
    prefs.DeleteAll();
    prefs.Save();
    // A fresh object reads the file again, which shows that the deletion was saved and not just
    // made in memory.
    EXPECT_FALSE(Prefs(dir.Path()).HasKey("Email"));
}

TEST(Prefs, WritesStayInMemoryUntilSave) {
    TempDir dir;
    Prefs prefs(dir.Path());
    prefs.SetString("SID", "\"abcdef\"");
    EXPECT_TRUE(prefs.HasUnsavedChanges());
    // A second object on the same folder sees only what is on disk, so it serves as a probe of the
    // file before and after Save.
    EXPECT_FALSE(Prefs(dir.Path()).HasKey("SID"));
    prefs.Save();
    EXPECT_EQ(Prefs(dir.Path()).GetString("SID"), "\"abcdef\"");
}

TEST(Prefs, FileIsOwnerOnly) {
    TempDir dir;
    // The subfolder does not exist yet in the new temporary directory, so its mode is decided by
    // the code under test.
    const auto folder = dir.Path() / "data";
    Prefs prefs(folder);
    prefs.SetString("SESSIONID", "\"s3ss10n\"");
    prefs.Save();
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(prefs.File()), 0600u);
}

TEST(Prefs, SessionValuesAreMaskedInLogsAndMarkedForObservers) {
    // The list of secrets is shared by the whole process, so it is emptied here and again at the
    // end to keep other tests unaffected.
    ClearSecrets();
    TempDir dir;
    Prefs prefs(dir.Path());
    std::vector<PrefsWrite> writes;
    prefs.AddObserver([&](const PrefsWrite& write) { writes.push_back(write); });
    // The stored value includes quotation marks, but the log line below holds the bare id, so
    // masking has to work without the quotes.
    prefs.SetString("SESSIONID", "\"9f8e7d6c5b\"");
    prefs.SetString("Email", "ann@example.com");
    LogCapture capture;
    Log("session 9f8e7d6c5b");
    EXPECT_FALSE(capture.Contains("9f8e7d6c5b"));
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(writes[0].secret);
    EXPECT_EQ(writes[0].ShownValue().find("9f8e7d6c5b"), std::string::npos);
    EXPECT_EQ(writes[1].ShownValue(), "ann@example.com");
    ClearSecrets();
}

TEST(Prefs, CorruptFileIsReportedOnceKeptAsideAndStartsEmpty) {
    // The three contents fail at different levels: JSON that breaks off, valid JSON that is no
    // object, and an object whose value is neither text nor an integer.
    for (const std::string content : {"{\"Email\": \"a@b\"", "[1,2]", "{\"IsFB\": 1.5}"}) {
        TempDir dir;
        std::ofstream(dir.Path() / "prefs.json") << content;
        // The name ending in 1 is already taken, so the new copy must move on to 2 and leave the
        // older one as it was.
        std::ofstream(dir.Path() / "prefs.json.corrupt-1") << "older";
        LogCapture capture;
        Prefs prefs(dir.Path());
        EXPECT_EQ(capture.Lines().size(), 1u) << content;
        EXPECT_TRUE(capture.Contains("prefs.json.corrupt-2")) << content;
        EXPECT_FALSE(prefs.HasKey("Email"));
        EXPECT_EQ(ReadFile(dir.Path() / "prefs.json.corrupt-2"), content);
        EXPECT_EQ(ReadFile(dir.Path() / "prefs.json.corrupt-1"), "older");
        prefs.SetInt("IsFB", 1);
        prefs.Save();
        // Saving new values must not disturb the copy that was set aside.
        EXPECT_EQ(ReadFile(dir.Path() / "prefs.json.corrupt-2"), content);
    }
}

// A child saves in a loop and is killed at a random moment after its first save: each round
// the file parses and holds one complete generation (the payload matches the counter saved
// with it), later than the round before, so the stored value never goes backwards and the
// seeded generation (whose payload fits no counter) can never pass for a saved one.
TEST(Prefs, KillDuringSaveLeavesTheOldOrTheNewContent) {
    TempDir dir;
    std::mt19937 random(12345);
    {
        // This object is gone before the first fork, so each child loads its values from the file.
        Prefs first(dir.Path());
        first.SetInt("n", 1);
        first.SetString("payload", "seed");
        ASSERT_TRUE(first.Save());
    }
    int last_n = 1;
    for (int round = 0; round < 25; ++round) {
        // The child sends one byte through this pipe after its first save, so the parent never
        // kills it before there is something new to find.
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(saved[0]);
            Prefs prefs(dir.Path());
            // Counting resumes from the stored number, which is why n must grow from round to
            // round. The loop has no exit, so the child never returns into the test framework.
            for (int n = prefs.GetInt("n", 0) + 1;; ++n) {
                prefs.SetInt("n", n);
                // Length and letter both follow from n, so a mix of two generations shows up. For
                // n = 8000 the length is 1000 + 81 = 1081 and the letter is 'a' + 18, an "s".
                prefs.SetString("payload", std::string(static_cast<std::size_t>(1000 + n % 7919),
                                                       static_cast<char>('a' + n % 26)));
                prefs.Save();
                if (saved[1] >= 0) {
                    (void)!write(saved[1], "s", 1);
                    close(saved[1]);
                    saved[1] = -1;
                }
            }
        }
        // The parent has to close its copy of the write end. Otherwise the read below would wait
        // forever if the child died early, instead of returning 0.
        close(saved[1]);
        char signal_byte = 0;
        ASSERT_EQ(read(saved[0], &signal_byte, 1), 1) << "the writer died before saving";
        close(saved[0]);
        // The delay varies from 0 to 4999 microseconds, so that the kill lands at different points
        // of a save.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 5000));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it has stopped writing before the file is
        // examined.
        waitpid(child, &status, 0);
        // The parser throws on incomplete JSON, so a half-written file fails the test here.
        const auto document = nlohmann::json::parse(ReadFile(dir.Path() / "prefs.json"));
        const int n = document.at("n").get<int>();
        const auto payload = document.at("payload").get<std::string>();
        EXPECT_GT(n, last_n) << "round " << round;
        ASSERT_EQ(payload.size(), static_cast<std::size_t>(1000 + n % 7919));
        EXPECT_EQ(payload.front(), static_cast<char>('a' + n % 26));
        EXPECT_EQ(payload.back(), static_cast<char>('a' + n % 26));
        last_n = n;
    }
    LogCapture capture;
    Prefs reloaded(dir.Path());
    EXPECT_TRUE(capture.Lines().empty());
    // A killed child may have left its temporary file behind; by this point a new Prefs has been
    // constructed on the folder, and the file must be gone.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "prefs.json.tmp"));
}

// What a kill cannot show, a power cut needs: the content is on disk before the rename makes
// it the file, and the rename is on disk before Save() reports success.
class RecordingFileOps : public FileOps {
  public:
    std::vector<std::string> steps;
    // Holds the full text of the step to fail, for example "fsync prefs.json.tmp".
    std::string fail_step;

    int OpenForWriting(const std::filesystem::path& file, mode_t mode) override {
        const int fd = FileOps::OpenForWriting(file, mode);
        // Later calls receive only the descriptor, so its file name is remembered here. When the
        // system reuses a number, the new name replaces the old one.
        names_[fd] = file.filename().string();
        steps.push_back("open " + names_[fd]);
        return fd;
    }
    bool WriteAll(int fd, std::string_view data) override {
        // The step is recorded first, and if it is the one chosen to fail, && skips the real
        // write.
        return Step("write " + names_[fd]) && FileOps::WriteAll(fd, data);
    }
    bool Sync(int fd) override { return Step("fsync " + names_[fd]) && FileOps::Sync(fd); }
    bool Close(int fd) override {
        // The result of Step is ignored so that the descriptor is always really closed; naming a
        // close step in fail_step therefore causes no failure.
        Step("close " + names_[fd]);
        return FileOps::Close(fd);
    }
    bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        return Step("rename " + from.filename().string() + " " + to.filename().string()) &&
               FileOps::Rename(from, to);
    }
    bool SyncFolder(const std::filesystem::path& folder) override {
        return Step("fsync folder") && FileOps::SyncFolder(folder);
    }

  private:
    bool Step(std::string step) {
        steps.push_back(step);
        if (step != fail_step)
            return true;
        // Sets the error code a real input/output error would leave, for callers that read errno.
        errno = EIO;
        return false;
    }
    std::map<int, std::string> names_;
};

TEST(Prefs, SaveWritesFlushesRenamesThenFlushesTheFolder) {
    TempDir dir;
    RecordingFileOps ops;
    // Prefs works through this very object, so setting fail_step later affects its next Save.
    // Being declared first, ops also outlives prefs.
    Prefs prefs(dir.Path(), "prefs.json", ops);
    prefs.SetInt("n", 1);
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(ops.steps,
              (std::vector<std::string>{"open prefs.json.tmp", "write prefs.json.tmp",
                                        "fsync prefs.json.tmp", "close prefs.json.tmp",
                                        "rename prefs.json.tmp prefs.json", "fsync folder"}));

    // A step that fails leaves the saved content and no temporary file.
    for (const char* failing :
         {"write prefs.json.tmp", "fsync prefs.json.tmp", "rename prefs.json.tmp prefs.json"}) {
        SCOPED_TRACE(failing);
        ops.fail_step = failing;
        LogCapture capture;
        prefs.SetInt("n", 2);
        EXPECT_FALSE(prefs.Save());
        EXPECT_EQ(capture.Count("Stored preferences could not be saved"), 1);
        // The change stays pending after a failure, so a later Save can try again, while the file
        // still holds 1.
        EXPECT_TRUE(prefs.HasUnsavedChanges());
        EXPECT_EQ(nlohmann::json::parse(ReadFile(dir.Path() / "prefs.json")).at("n"), 1);
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "prefs.json.tmp"));
    }
}

}  // namespace
}  // namespace engine
