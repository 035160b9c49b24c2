// libFuzzer target: the stored preferences file (Prefs loading it). Any input must be read or
// refused with an error, never crash, read out of bounds or run away with memory. Built by the
// "fuzz" preset; see fuzz/README.md.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/prefs.h"

namespace {

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumora-prefs-fuzz-" + std::to_string(getpid()));
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() / "prefs.json", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    engine::Prefs prefs(Folder());
    (void)prefs.GetString("SESSIONID");
    (void)prefs.GetInt("FirstTime", 1);
    return 0;
}
