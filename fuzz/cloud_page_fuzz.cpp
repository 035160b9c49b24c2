// libFuzzer target: a cloud page's description (cloud/<target>.json) as the server loads its
// collection, beside a small reference picture. Any description must load or be refused with
// one std::runtime_error naming the page, never crash.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fuzz/scratch_file.h"
#include "server/cloud/cloud_collection.h"

namespace {

// A 2x2 grey PNG.
constexpr std::uint8_t kPicture[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00,
    0x00, 0x57, 0xDD, 0x52, 0xF8, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0x60, 0xF8, 0x0F, 0x84, 0x00, 0x06, 0x00, 0x01, 0xFF, 0x93, 0xD1, 0xE4,
    0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool picture_written =
        !fuzz::WriteScratch("cloud/page.png", kPicture, sizeof kPicture).empty();
    (void)picture_written;
    const auto description = fuzz::WriteScratch("cloud/page.json", data, size);
    try {
        (void)server::CloudCollection::Load(description.parent_path(),
                                            fuzz::ScratchFolder() / "cache",
                                            [](std::string metadata) { return metadata; });
    } catch (const std::runtime_error&) {
    }
    return 0;
}
