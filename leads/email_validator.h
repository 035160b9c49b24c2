#pragma once
// The e-mail check of the opt-in form (CallInOptInController::validateEmail).
//
// A text passes when the whole of it matches kMatchEmailPattern, where \w is a Unicode word
// character (a letter of any script, a digit, "_"). "Whole" is strict: a trailing line break
// does not pass. Empty text, text that is not valid UTF-8 and text longer than 1024 bytes (far
// beyond any deliverable address) never pass; the length bound keeps the pattern's backtracking
// from stalling the frame on pasted junk. The pattern is compiled once, on first use.

#include <cstddef>
#include <string_view>

namespace leads {

inline constexpr std::string_view kMatchEmailPattern =
    R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$)";

bool ValidateEmail(std::string_view email);

// The longest text any check in this process has handed the pattern matcher (0 before any).
// The matcher's work grows with the square of a text's length at worst, so this length is what
// bounds one check's steps; tests hold it instead of timing a check.
std::size_t LongestEmailMatched();

}  // namespace leads
