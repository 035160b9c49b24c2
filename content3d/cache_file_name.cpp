/*
 * Turns a bundle name into a single file name of bounded length. CacheFileName lower-cases first,
 * keeps a plain name as it is, escapes the others behind %U, and shortens a result that is still
 * too long with a hash. Because lower-casing comes first, the capitals in the marks %U and %H
 * cannot come from the name itself.
 */
#include "content3d/cache_file_name.h"

#include <openssl/sha.h>

namespace content3d {
namespace {

// UTF-8 of U+00C0..U+00DE is 0xC3 0x80..0x9E; the lower-case letter is 0x20 further on.
// U+00D7 (the multiplication sign) has no lower case.
bool IsLatin1CapitalTail(unsigned char lead, unsigned char tail) {
    return lead == 0xC3 && tail >= 0x80 && tail <= 0x9E && tail != 0x97;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    // The length 3 is given because the literal holds a NUL, where a view without a length would
    // stop.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

// A prefix of `name` that does not end inside a "%XX" escape.
std::string_view PrefixOf(std::string_view name, std::size_t length) {
    std::size_t end = length;
    // Two bytes back are enough: a cut after % or %2 drops the broken escape, while a complete %2F
    // stays.
    for (std::size_t back = 1; back <= 2 && back <= end; ++back) {
        if (name[end - back] == '%') {
            end -= back;
            break;
        }
    }
    return name.substr(0, end);
}

std::string Shortened(std::string_view name) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(name.data()), name.size(), digest);
    // Leaves room for the two bytes of %H and 64 hex digits, so the result fits the limit. The
    // hash covers the whole name, so long names with the same start still differ.
    std::string out(PrefixOf(name, kMaxCacheFileNameBytes - 2 - 2 * SHA256_DIGEST_LENGTH));
    out += "%H";
    for (unsigned char byte : digest) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
    }
    return out;
}

}  // namespace

std::string LowerCaseName(std::string_view name) {
    std::string lower(name);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const auto byte = static_cast<unsigned char>(lower[i]);
        if (byte >= 'A' && byte <= 'Z') {
            lower[i] = static_cast<char>(byte + ('a' - 'A'));
        } else if (i + 1 < lower.size() &&
                   IsLatin1CapitalTail(byte, static_cast<unsigned char>(lower[i + 1]))) {
            // For example 0xC3 0x89 (É) becomes 0xC3 0xA9 (é).
            lower[i + 1] = static_cast<char>(static_cast<unsigned char>(lower[i + 1]) + 0x20);
            ++i;
        }
    }
    return lower;
}

std::string CacheFileName(std::string_view bundle_name) {
    std::string lower = LowerCaseName(bundle_name);
    std::string name;
    if (IsPlainFileName(lower)) {
        name = std::move(lower);
    } else {
        name = "%U";
        for (char c : lower) {
            // The name a/b gives %Ua%2Fb, and .. gives %U%2E%2E. Escaping % as well keeps a
            // literal %00 apart from a NUL byte.
            if (c == '/' || c == '\\' || c == '\0' || c == '%' || c == '.')
                AppendEscaped(name, static_cast<unsigned char>(c));
            else
                name.push_back(c);
        }
    }
    return name.size() <= kMaxCacheFileNameBytes ? name : Shortened(name);
}

}  // namespace content3d
