#pragma once
// Where a JSON text stops being JSON, for the one line a user reads: "LINE:COLUMN: what was
// expected" (both from 1, the column in bytes), with no copy of the offending bytes, which may
// be binary.
//
//   if (auto problem = platform::JsonSyntaxProblem(text))
//       throw Error(file.string() + ":" + *problem);   // "demo.json:3:14: syntax error ..."

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing when `text` is one JSON value.
std::optional<std::string> JsonSyntaxProblem(std::string_view text);

}  // namespace platform
