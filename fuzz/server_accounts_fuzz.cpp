// libFuzzer target: the content server's accounts file. Any input must be read or refused with an
// error, never crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/accounts/account_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("lumora-accounts-fuzz-" + std::to_string(getpid()) + ".json");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        // Load only: checking a password costs its PBKDF2 iterations by design.
        auto book = server::AccountBook::Load(file);
        (void)book.FindByUserId(1001);
    } catch (const std::exception&) {
        // A malformed book is refused with an exception (the server does not start).
    }
    return 0;
}
