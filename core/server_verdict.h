#pragma once
// The content server's answer to the action, sign-up and registration scripts: a JSON object
// with a number "error_code" (200 = success) and a text "error_msg" shown to the reader in
// either case. An "error_code" sent as a string, or any number but 200, is not a success; a
// missing or non-text "error_msg" reads as "".

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/routine.h"
#include "formats/read_result.h"

namespace platform {
class Web;
}

namespace core {

struct ServerVerdict {
    bool succeeded = false;
    std::string message;
};

// Fails (one line for the log) when the body is not a JSON object with "error_code".
ReadResult<ServerVerdict> ReadServerVerdict(std::string_view body);

// Sends the GET and waits; logs the reply text and fills *verdict. A failed request or an
// unreadable reply leaves *verdict empty after one error line.
engine::Routine RequestVerdict(platform::Web* web, std::string url,
                               std::shared_ptr<std::optional<ServerVerdict>> verdict);

}  // namespace core
