#include "formats/reply_json.h"

#include <string>

namespace core {

namespace {

// Thrown from the parser's callback to stop at the first value that opens too deep.
struct TooDeep {};

}  // namespace

ReadResult<nlohmann::json> ParseReplyJson(std::string_view text) {
    using Result = ReadResult<nlohmann::json>;
    // The callback's depth counts the containers around the value being opened: a top-level
    // object opens at depth 0, so depth kMaxReplyNesting is one level too many.
    const nlohmann::json::parser_callback_t within_limit =
        [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                               event == nlohmann::json::parse_event_t::array_start;
            if (opens && static_cast<std::size_t>(depth) >= kMaxReplyNesting)
                throw TooDeep{};
            return true;
        };
    try {
        return Result::Success(nlohmann::json::parse(text, within_limit));
    } catch (const TooDeep&) {
        return Result::Failure("reply is nested more than " + std::to_string(kMaxReplyNesting) +
                               " levels deep");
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
    return "an unreadable value";
}

}  // namespace core
