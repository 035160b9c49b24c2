/*
 * Fetches a menu file and hands its text to a callback, and refills a menu's lists from such a
 * text.
 */
#include "menus/menu_fetch.h"

#include "core/web_conventions.h"
#include "engine/log.h"

namespace menus {

// Taken by value so that the path and callback live in the coroutine across the wait.
engine::Routine FetchMenu(MenuFetch fetch) {
    engine::Log(fetch.path);
    auto request = fetch.web->Get(fetch.path);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(fetch.label);
    engine::Log(request.Text());
    fetch.on_reply(request.Text());
}

bool TakeMenuReply(std::string_view body, std::string_view key, MenuLists lists) {
    engine::Log(std::string(body));
    lists.Clear();
    return ReadMenuEntries(body, key, lists) == MenuReadOutcome::Read;
}

}  // namespace menus
