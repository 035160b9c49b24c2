/*
 * Tests a target's name, sizes, picture and features, and a whole list for clashing names,
 * stopping at the first broken rule. The functions keep no state between calls, and the order of
 * tests inside each one decides which phrase is reported. CheckTargetSizes builds its phrases from
 * the checks of single values, while CheckUniqueNames folds letter case and names both targets.
 * CheckFeatures takes the picture's sides as bounds without testing them, which is the work of
 * CheckPicture.
 */
#include "devdb/device_target_checks.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace devdb {
namespace {

// Length of the UTF-8 sequence starting at text[i], or 0 when it is not a valid one (overlong
// forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // Plain char may be signed, so bytes from 0x80 up are made unsigned before they are compared.
    // The index i must lie inside the text, since the lead byte is read at once.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0u) == 0xC0u) {
        // The minimum is the smallest code point that needs this length. It exposes overlong
        // forms: C0 80 has the two-byte shape but decodes to 0, below 0x80.
        length = 2, code = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3, code = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4, code = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    // Stops a sequence cut short by the end of the text before the loop reads past it.
    if (text.size() - i < length) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    // Range tests have to wait for the complete code point: ED A0 80 is well shaped, yet decodes
    // to the surrogate 0xD800.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Changes A to Z only, whatever the locale. Bytes of multi-byte UTF-8 sequences are 0x80 or
// higher, so they pass through unchanged and accented capitals stay distinct from their small
// letters.
std::string FoldAsciiCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

}  // namespace

std::string CheckTargetName(std::string_view name) {
    if (name.empty()) {
        return "name is empty";
    }
    if (name.size() > DeviceDatabaseLimits::kMaxNameBytes) {
        return "name is longer than " + std::to_string(DeviceDatabaseLimits::kMaxNameBytes) +
               " bytes";
    }
    // Steps by whole sequences, so c is always a lead byte. A length of 0 returns before the
    // addition, which keeps the loop from standing still.
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<std::uint8_t>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            return "name holds a control character";
        }
        const std::size_t length = Utf8SequenceLength(name, i);
        if (length == 0) {
            return "name is not valid UTF-8";
        }
        i += length;
    }
    return "";
}

std::string CheckPositiveSize(float value) {
    // Comes first because NaN compares false with everything and would slip through both range
    // tests below.
    if (!std::isfinite(value)) {
        return "is not a finite number";
    }
    if (value <= 0) {
        return "must be above zero";
    }
    if (value > DeviceDatabaseLimits::kMaxSize) {
        return "is too large";
    }
    return "";
}

std::string CheckDiameters(float top_diameter, float bottom_diameter) {
    // The top diameter is tested before the bottom one.
    for (float d : {top_diameter, bottom_diameter}) {
        if (!std::isfinite(d)) {
            return "diameter is not a finite number";
        }
        if (d < 0) {
            return "diameter is negative";
        }
        if (d > DeviceDatabaseLimits::kMaxSize) {
            return "diameter is too large";
        }
    }
    // One zero is allowed, so 8 and 0 pass as a shape that ends in a point.
    if (top_diameter == 0 && bottom_diameter == 0) {
        return "top and bottom diameter are both zero";
    }
    return "";
}

// Puts the field before the phrase, so a width of 0 gives "width must be above zero". Any kind
// other than Image is checked by side length and diameters.
std::string CheckTargetSizes(const DeviceTarget& target) {
    if (target.kind == TargetKind::Image) {
        if (auto e = CheckPositiveSize(target.width); !e.empty()) {
            return "width " + e;
        }
        if (auto e = CheckPositiveSize(target.height); !e.empty()) {
            return "height " + e;
        }
        return "";
    }
    if (auto e = CheckPositiveSize(target.side_length); !e.empty()) {
        return "side length " + e;
    }
    return CheckDiameters(target.top_diameter, target.bottom_diameter);
}

std::string CheckPicture(const GreyscalePicture& picture) {
    constexpr std::uint32_t kMax = DeviceDatabaseLimits::kMaxPictureSide;
    // Bounding the sides before multiplying keeps the expected pixel count small, and a zero side
    // cannot pair with an empty pixel list.
    if (picture.width == 0 || picture.height == 0 || picture.width > kMax ||
        picture.height > kMax) {
        return "picture must be 1 to " + std::to_string(kMax) + " pixels a side";
    }
    // Both sides are at most 4096, so the product fits easily.
    const std::size_t expected = std::size_t{picture.width} * picture.height;
    if (picture.pixels.size() != expected) {
        return "picture holds " + std::to_string(picture.pixels.size()) + " pixels, expected " +
               std::to_string(expected);
    }
    return "";
}

std::string CheckFeatures(const TargetFeatures& features, const GreyscalePicture& picture) {
    if (features.points.size() > TargetFeatures::kMaxPoints) {
        return "more than " + std::to_string(TargetFeatures::kMaxPoints) + " feature points";
    }
    // Applies even without points, so an empty feature set still needs a descriptor size of at
    // least 1.
    if (features.descriptor_bytes == 0 ||
        features.descriptor_bytes > TargetFeatures::kMaxDescriptorBytes) {
        return "feature descriptors must be 1 to " +
               std::to_string(TargetFeatures::kMaxDescriptorBytes) + " bytes";
    }
    // Descriptors lie in one flat array: 10 points of 4 bytes need exactly 40 entries. Both
    // factors are bounded by the tests above.
    if (features.descriptors.size() != features.points.size() * features.descriptor_bytes) {
        return "feature descriptors do not match the points";
    }
    const auto width = static_cast<float>(picture.width);
    const auto height = static_cast<float>(picture.height);
    for (const FeaturePoint& p : features.points) {
        // Phrased as what must hold, so a NaN coordinate fails it and an infinite one falls
        // outside the bounds. The far edges count as inside: x may equal the width.
        const bool inside = p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height;
        if (!inside || !std::isfinite(p.size) || !std::isfinite(p.angle) ||
            !std::isfinite(p.response) || p.size < 0) {
            return "feature point outside the picture";
        }
    }
    return "";
}

std::string CheckUniqueNames(const std::vector<DeviceTarget>& targets) {
    std::unordered_map<std::string, std::size_t> seen;  // folded name -> index
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::string& name = targets[i].name;
        // A failed emplace leaves the earlier entry in place, so it->second is the index of the
        // first target with this folded name.
        auto [it, inserted] = seen.emplace(FoldAsciiCase(name), i);
        if (inserted) {
            continue;
        }
        const std::string& first = targets[it->second].name;
        // The map holds folded names, so the original spelling is compared to choose the phrase.
        // "Mug" first and "mug" third gives: target 3 "mug": name differs only in letter case from
        // target 1 "Mug".
        if (first == name) {
            return DescribeTarget(i, name) + ": name already used by target " +
                   std::to_string(it->second + 1);
        }
        return DescribeTarget(i, name) + ": name differs only in letter case from target " +
               std::to_string(it->second + 1) + " \"" + first + "\"";
    }
    return "";
}

std::string DescribeTarget(std::size_t index, std::string_view name) {
    return "target " + std::to_string(index + 1) + " \"" + std::string(name) + "\"";
}

}  // namespace devdb
