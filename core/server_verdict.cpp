/*
 * Turns the content server's reply into a ServerVerdict. RequestVerdict awaits the GET and hands
 * its text to ReadServerVerdict; the result reaches the caller through the shared optional, which
 * is written only after a successful read.
 */
#include "core/server_verdict.h"

#include "core/web_conventions.h"
#include "engine/log.h"
#include "formats/reply_json.h"
#include "platform/web.h"

namespace core {

ReadResult<ServerVerdict> ReadServerVerdict(std::string_view body) {
    auto tree = core::ParseReplyJson(body);
    if (!tree)
        return ReadResult<ServerVerdict>::Failure(tree.Error());
    if (!tree->is_object() || !tree->contains("error_code")) {
        return ReadResult<ServerVerdict>::Failure(
            "server reply: expected an object with \"error_code\", got " + std::string(body));
    }
    ServerVerdict verdict;
    const auto& code = (*tree)["error_code"];
    verdict.succeeded = code.is_number() && code == 200;
    // The end() test must come first, since a missing "error_msg" has no value whose type could be
    // asked.
    if (auto msg = tree->find("error_msg"); msg != tree->end() && msg->is_string())
        verdict.message = msg->get<std::string>();
    return ReadResult<ServerVerdict>::Success(std::move(verdict));
}

engine::Routine RequestVerdict(platform::Web* web, std::string url,
                               std::shared_ptr<std::optional<ServerVerdict>> verdict) {
    // `web` is used only here, before the wait; the shared pointer held by value keeps the
    // optional alive while the routine is suspended.
    auto request = web->Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
    auto read = ReadServerVerdict(request.Text());
    if (!read) {
        engine::LogError(read.Error());
        co_return;
    }
    *verdict = std::move(*read);
}

}  // namespace core
