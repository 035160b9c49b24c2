#pragma once
// Small text helpers every layer shares: ASCII lower-casing, replace-all and hex digits.
// Bytes outside ASCII pass through untouched (lower-casing a UTF-8 name needs its own rules,
// see content3d/cache_file_name.h).

#include <string>
#include <string_view>

namespace engine {

// `text` with A-Z turned to a-z.
std::string AsciiLower(std::string_view text);

// Replaces every `from` in `text` by `to`, left to right; what was put in is not searched again.
// An empty `from` changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

enum class HexCase { Lower, Upper };

// The hex digit of a value 0..15 (only the low four bits are used).
char HexDigit(unsigned value, HexCase letter_case);
// The value of one hex digit of either case, or -1 when `c` is not one.
int HexDigitValue(char c);

}  // namespace engine
