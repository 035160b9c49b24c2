// libFuzzer target: the cloud's feature cache files (a page's features, the vocabulary). A
// damaged file must read as nothing, never crash or allocate without bound. The first byte
// picks the file.

#include <cstddef>
#include <cstdint>

#include "fuzz/scratch_file.h"
#include "server/cloud/cloud_feature_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0) {
        const auto file = fuzz::WriteScratch("page.features", data + 1, size - 1);
        (void)server::ReadPageFeatures(file, std::string(64, '0'));
    } else {
        const auto file = fuzz::WriteScratch("vocabulary.bin", data + 1, size - 1);
        (void)server::ReadVocabulary(file);
    }
    return 0;
}
