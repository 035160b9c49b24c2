// The server's secret texts: hex both ways (what stored hashes, salts and ids are kept as), and
// the owner-only file secrets are kept in.
#include "server/net/secrets.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace server_test {
namespace {

using Bytes = std::vector<unsigned char>;

// The optional keeps two results apart that look alike: an empty text is valid and gives zero
// bytes, while a refused text gives nothing at all.
TEST(SecretTexts, HexReadsEitherCaseAndRefusesWhatIsNotHex) {
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    };
    const std::vector<Case> cases = {
        {"", Bytes{}},
        {"00ff7a", Bytes{0x00, 0xff, 0x7a}},
        {"00FF7A", Bytes{0x00, 0xff, 0x7a}},
        {"abc", std::nullopt},                  // odd length
        {"0g", std::nullopt},                   // not a digit
        {std::string("a\0", 2), std::nullopt},  // a NUL inside
        {" 0ff", std::nullopt},                 // no spaces
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::FromHex(c.text), c.bytes) << '"' << c.text << '"';
    }
    // 0x0f must become "0f": dropping the leading zero would shift every digit after it.
    EXPECT_EQ(server::LowerHex(Bytes{0x00, 0xab, 0x0f, 0xf0}), "00ab0ff0");
    // The well-known SHA-256 test value for "abc", so the check does not rest on the code under
    // test.
    EXPECT_EQ(server::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 32 random bytes give 64 digits. The value differs on each run, so only its length and a
    // round trip are checked; the round trip also shows that the digits are lower case.
    const std::string id = server::RandomHex(32);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(server::LowerHex(*server::FromHex(id)), id);
}

using test_support::ModeOf;
using test_support::ReadFile;

TEST(SecretFiles, AreReplacedWholeAndOwnerOnlyWhateverWasThereBefore) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("lumora-secret-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "push-admin.key";
    // An older readable file, and a readable leftover of a write that crashed.
    std::ofstream(file) << "old\n";
    std::ofstream(dir / "push-admin.key.tmp") << "half";
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    std::filesystem::permissions(dir / "push-admin.key.tmp", std::filesystem::perms(0644));

    server::WriteOwnerOnly(file, "new key\n");
    EXPECT_EQ(ReadFile(file), "new key\n");
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_FALSE(std::filesystem::exists(dir / "push-admin.key.tmp"));

    try {
        server::WriteOwnerOnly(dir / "missing" / "authors.json", "{}");
        ADD_FAILURE() << "a file in a missing folder was written";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing/authors.json"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server_test
