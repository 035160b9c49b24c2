// libFuzzer target for the bundle reader: any bytes must open or fail with an error, never
// crash, read out of bounds or run away with memory. Not part of the default build (it needs
// clang). Build and run it from the repository root:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     fuzz/gltf_bundle_fuzz.cpp content3d/gltf_bundle.cpp content3d/gltf_mesh_reader.cpp \
//     content3d/glb_container.cpp content3d/model_node.cpp content3d/tinygltf_impl.cpp \
//     -o build/gltf_bundle_fuzz
//   mkdir -p build/bundle-corpus && cp demo/tenant/assetbundle_android/2019/* build/bundle-corpus/
//   build/gltf_bundle_fuzz -max_len=65536 build/bundle-corpus

#include <cstddef>
#include <cstdint>
#include <span>

#include "content3d/gltf_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bundle = content3d::OpenBundleBytes(std::span<const std::uint8_t>(data, size));
    if (bundle) {
        for (const std::string& name : bundle->NodeNames()) {
            (void)bundle->LoadNode(name);
        }
    }
    return 0;
}
