// libFuzzer target: the glb bundle reader. Any bytes must open or fail with an error, never
// crash, read out of bounds or run away with memory. Built by the "fuzz" preset; see
// fuzz/README.md.

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/gltf_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bundle = content3d::OpenBundleBytes(std::span<const std::uint8_t>(data, size));
    if (bundle) {
        for (const std::string& name : bundle->NodeNames()) {
            (void)bundle->LoadNode(name);
        }
    }
    return 0;
}
