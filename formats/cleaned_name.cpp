/*
 * Filters a name byte by byte through a predicate and lower-cases what it keeps; both public
 * functions share one template and differ only in that predicate.
 */
#include "formats/cleaned_name.h"

namespace core {

namespace {

// Fixed ranges keep the result independent of the locale.
bool IsAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <class Keep>
std::string Cleaned(std::string_view name, Keep keep) {
    std::string cleaned;
    cleaned.reserve(name.size());
    for (char c : name) {
        if (keep(c)) {
            cleaned += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return cleaned;
}

}  // namespace

std::string CleanedName(std::string_view name) {
    return Cleaned(name, IsAsciiLetterOrDigit);
}

std::string CleanedCloudAssetName(std::string_view name) {
    return Cleaned(name, [](char c) { return c == '_' || IsAsciiLetterOrDigit(c); });
}

}  // namespace core
