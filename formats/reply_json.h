#pragma once
// ParseReplyJson: reads a server reply body as a JSON tree, safely. The server's text is outside
// input: the parser stops at the first object or array nested deeper than kMaxReplyNesting levels
// (the tree's recursive operations would otherwise exhaust the stack), and invalid JSON becomes
// an error text instead of an exception; so does every other error of the JSON library (a number
// past the double range, "1e999"). Size is not limited: parsing is linear.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "formats/read_result.h"

namespace core {

inline constexpr std::size_t kMaxReplyNesting = 64;

// The reply as a tree; any JSON value (callers check the kind they need).
ReadResult<nlohmann::json> ParseReplyJson(std::string_view text);

// Short name of a JSON value's kind for error lines ("a string", "an array", ...).
std::string_view KindName(const nlohmann::json& value);

}  // namespace core
