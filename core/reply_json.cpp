/*
 * Turns reply text into a JSON tree without letting parser errors escape as exceptions. The
 * nesting scan runs before the parser, and KindName words a value's type for the error lines of
 * the code that walks the tree.
 */
#include "core/reply_json.h"

#include <string>

namespace core {

// Counts open brackets in one pass, without checking that they match; malformed text is left to
// the parser. With max_depth 2, [[1]] passes and [[[1]]] is refused at its third bracket.
bool NestingWithin(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets following it are still not counted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '{':
            case '[':
                if (++depth > max_depth) {
                    return false;
                }
                break;
            case '}':
            case ']':
                // A stray closing bracket must not take the unsigned counter below zero, where it
                // would wrap around and make the depth test meaningless.
                if (depth > 0) {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return true;
}

ReadResult<nlohmann::json> ParseReplyJson(std::string_view text) {
    using Result = ReadResult<nlohmann::json>;
    if (!NestingWithin(text, kMaxReplyNesting)) {
        return Result::Failure("reply is nested more than " + std::to_string(kMaxReplyNesting) +
                               " levels deep");
    }
    // parse_error derives from the library's general exception, so it must be caught first or the
    // byte position would be lost from the message.
    try {
        return Result::Success(nlohmann::json::parse(text));
    } catch (const nlohmann::json::parse_error& error) {
        return Result::Failure("reply is not valid JSON (at byte " + std::to_string(error.byte) +
                               ")");
    } catch (const nlohmann::json::exception& error) {
        // A number past the double range ("1e999") and the like: the reader's other errors.
        return Result::Failure(std::string("reply is not valid JSON (") + error.what() + ")");
    }
}

std::string_view KindName(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "an integer";
        case nlohmann::json::value_t::number_float:
            return "a number";
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded:
            break;
    }
    // Parsed text does not produce the two kinds that end here; the return covers them so that
    // each path yields a name.
    return "an unreadable value";
}

}  // namespace core
