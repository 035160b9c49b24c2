/*
 * Both helpers report a file they cannot reach as a plain value, so the test's own assertion fails
 * instead of an exception ending it.
 */
#include "tests/support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace test_support {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    return std::move(text).str();
}

unsigned ModeOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return 0;
    // Drops the file type and the setuid, setgid and sticky bits: 0100600 becomes 0600.
    return info.st_mode & 0777u;
}

}  // namespace test_support
