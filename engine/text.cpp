/*
 * Lower-cases ASCII text whatever the locale, replaces substrings in place and converts between
 * hex digits and their values.
 */
#include "engine/text.h"

namespace engine {

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    // The search resumes after the inserted text, so replacing "a" with "aa" in "aba" ends at
    // "aabaa".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

char HexDigit(unsigned value, HexCase letter_case) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    // The mask keeps the index within 0 to 15: 0x1F gives 'f' in lower case.
    return (letter_case == HexCase::Lower ? kLower : kUpper)[value & 0x0Fu];
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace engine
