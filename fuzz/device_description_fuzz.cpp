// libFuzzer target: the device database maker's description JSON, read as the program reads
// it (its own source, with its main renamed). Any description must give targets or one error,
// never crash or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/scratch_file.h"

#define main make_device_database_main
#include "tools/make_device_database.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::WriteScratch("description.json", data, size);
    try {
        (void)ReadDescription(file);
    } catch (const std::exception&) {  // the program reports each as one line
    }
    return 0;
}
