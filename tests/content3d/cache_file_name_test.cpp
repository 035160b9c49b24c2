// Cache file names: plain names lower-cased and kept, every other name one file in the folder.
#include <set>

#include <gtest/gtest.h>

#include "content3d/cache_file_name.h"

namespace content3d {
namespace {

TEST(CacheFileName, KeepsPlainNamesLowerCased) {
    const std::pair<std::string, std::string> cases[] = {
        {"Robot", "robot"},
        {"robot", "robot"},
        {"Solar System-2", "solar system-2"},
        {"\xC3\x9Cn\xC3\xAF"
         "code_Model",
         "\xC3\xBCn\xC3\xAF"
         "code_model"},  // Ünïcode_Model
        {"a..b", "a..b"},
        {"100%", "100%"},
        {".hidden", ".hidden"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(CacheFileName(name), file) << name;
}

TEST(CacheFileName, EscapesNamesThatAreNoPlainFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"../prefs.json", "%U%2E%2E%2Fprefs%2Ejson"},
        {"..", "%U%2E%2E"},
        {".", "%U%2E"},
        {"", "%U"},
        {"A\\B", "%Ua%5Cb"},
        {std::string("x\0y", 3), "%Ux%00y"},
        {"50%/x", "%U50%25%2Fx"},
    };
    for (const auto& [name, file] : cases)
        EXPECT_EQ(CacheFileName(name), file) << name;
}

// Names that differ in more than letter case.
TEST(CacheFileName, DifferentNamesNeverShareAFile) {
    const std::string names[] = {"a/b",      "a%2Fb", "a%2f",   "%Ua%2Fb", "..",
                                 "%U%2E%2E", "%u..",  "",       "%U",      "%u2e",
                                 "a\\b",     "a%5cb", "%2E%2E", "x.part",  std::string("a\0b", 3)};
    std::set<std::string> files;
    for (const auto& name : names) {
        const std::string file = CacheFileName(name);
        EXPECT_EQ(file.find('/'), std::string::npos) << name;
        EXPECT_NE(file, "..");
        EXPECT_TRUE(files.insert(file).second) << name << " shares " << file;
    }
}

// Every name, however long, fits one file name with ".part" after it; long names that share
// their start still get files of their own, and names that fit are used as they stand.
TEST(CacheFileName, LongNamesAreShortenedWithADigest) {
    std::set<std::string> files;
    for (std::size_t length : {249u, 250u, 251u, 252u, 255u, 256u, 1000u}) {
        for (const std::string& start : {std::string("m"), std::string("../")}) {
            const std::string name = start + std::string(length - start.size(), 'x');
            const std::string file = CacheFileName(name);
            EXPECT_LE(file.size() + std::string(".part").size(), 255u) << length;
            EXPECT_TRUE(files.insert(file).second) << length;
            if (start == "m" && length <= kMaxCacheFileNameBytes) {
                EXPECT_EQ(file, name);
            } else if (start == "m") {
                EXPECT_EQ(file.substr(0, 10), name.substr(0, 10));
            }
        }
    }
    // Cut inside an escape: the start keeps whole escapes only.
    const std::string escaped = CacheFileName(std::string(300, '/'));
    EXPECT_EQ(escaped.find("%H"), escaped.size() - 66);
    EXPECT_EQ((escaped.find("%H") - 2) % 3, 0u);
}

}  // namespace
}  // namespace content3d
