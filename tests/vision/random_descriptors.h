#pragma once
// Descriptors of random bits: as far apart as ORB descriptors of different print get.

#include <random>
#include <vector>

#include "vision/vocabulary.h"

namespace vision_test {

inline std::vector<vision::Descriptor> RandomDescriptors(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<vision::Descriptor> out(count);
    for (auto& d : out) {
        for (auto& byte : d)
            byte = static_cast<std::uint8_t>(rng() & 255);
    }
    return out;
}

}  // namespace vision_test
