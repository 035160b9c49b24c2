#pragma once
// ParseReplyJson: reads a server reply body as a JSON tree, safely. The server's text is outside
// input: a reply nested deeper than kMaxReplyNesting levels is refused before it is parsed (the
// tree's recursive operations would otherwise exhaust the stack), and invalid JSON becomes an
// error text instead of an exception; so does every other error of the JSON library (a number
// past the double range, "1e999"). Size is not limited: parsing is linear.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/read_result.h"

namespace core {

inline constexpr std::size_t kMaxReplyNesting = 64;

// True when no object or array in `text` (strings skipped) opens more than `max_depth` levels deep.
bool NestingWithin(std::string_view text, std::size_t max_depth);

// The reply as a tree; any JSON value (callers check the kind they need).
ReadResult<nlohmann::json> ParseReplyJson(std::string_view text);

// Short name of a JSON value's kind for error lines ("a string", "an array", ...).
std::string_view KindName(const nlohmann::json& value);

}  // namespace core
