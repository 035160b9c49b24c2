#include "platform/json_syntax.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace platform {

std::optional<std::string> JsonSyntaxProblem(std::string_view text) {
    if (nlohmann::json::accept(text))
        return std::nullopt;
    try {
        const auto parsed = nlohmann::json::parse(text);
        return std::nullopt;  // accept and parse disagree only on what neither refuses
    } catch (const nlohmann::json::parse_error& error) {
        // error.byte counts the bytes read, the offending one included.
        const std::size_t at =
            std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
        const std::string_view before = text.substr(0, at);
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t line_start = before.rfind('\n');
        const std::size_t column = line_start == std::string_view::npos ? at + 1 : at - line_start;
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error while
        // parsing value - invalid literal; last read: '...'; expected ..."
        std::string what = error.what();
        if (const std::size_t colon = what.find(": ");
            colon != std::string::npos && what.compare(0, 15, "[json.exception") == 0)
            what.erase(0, colon + 2);
        if (const std::size_t read = what.find("; last read: '"); read != std::string::npos) {
            const std::size_t expected = what.rfind("; expected ");
            what = what.substr(0, read) +
                   (expected != std::string::npos && expected > read ? what.substr(expected) : "");
        }
        return std::to_string(line) + ":" + std::to_string(column) + ": " + what;
    }
}

}  // namespace platform
