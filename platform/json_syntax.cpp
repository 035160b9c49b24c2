#include "platform/json_syntax.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace platform {
namespace {

// "LINE:COLUMN: " of the byte at `at` (both from 1).
std::string PositionOf(std::string_view text, std::size_t at) {
    const std::string_view before = text.substr(0, std::min(at, text.size()));
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column =
        line_start == std::string_view::npos ? before.size() + 1 : before.size() - line_start;
    return std::to_string(line) + ":" + std::to_string(column) + ": ";
}

}  // namespace

std::optional<std::string> JsonSyntaxProblem(std::string_view text) {
    if (nlohmann::json::accept(text))
        return std::nullopt;
    try {
        const auto parsed = nlohmann::json::parse(text);
        return std::nullopt;  // accept and parse disagree only on what neither refuses
    } catch (const nlohmann::json::parse_error& error) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error while
        // parsing value - invalid literal; last read: '...'; expected ..."; error.byte counts
        // the bytes read, the offending one included.
        std::string what = error.what();
        if (const std::size_t colon = what.find(": ");
            colon != std::string::npos && what.starts_with("[json.exception"))
            what.erase(0, colon + 2);
        if (const std::size_t read = what.find("; last read: '"); read != std::string::npos) {
            const std::size_t expected = what.rfind("; expected ");
            what = what.substr(0, read) +
                   (expected != std::string::npos && expected > read ? what.substr(expected) : "");
        }
        return PositionOf(text, error.byte == 0 ? 0 : error.byte - 1) + what;
    } catch (const nlohmann::json::exception& error) {
        // A number too large for a double ("number overflow parsing '1e9999'") is well-formed
        // JSON the parser cannot hold: placed at the number's first appearance.
        const std::string what = error.what();
        std::size_t at = 0;
        if (const std::size_t quote = what.find(" parsing '"); quote != std::string::npos) {
            const std::size_t start = quote + 10;
            at = text.find(what.substr(start, what.rfind('\'') - start));
        }
        return PositionOf(text, at) + "a number too large to read";
    }
}

}  // namespace platform
