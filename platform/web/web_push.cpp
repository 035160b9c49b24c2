/*
 * Receives push messages from a server's event stream and raises them to the app in Pump(). For
 * each event the page's script asks Buffer() for room, writes the text there and calls Arrived(),
 * which queues it in arrived_. Pump() then parses the queue in order, so app handlers run from the
 * frame loop and not from the browser's callback.
 */
#include "platform/web/web_push.h"

#include <emscripten/emscripten.h>

#include "engine/log.h"
#include "platform/push_wire.h"

namespace platform {
namespace {

WebPush* g_push = nullptr;  // the page's stream answers this client

// clang-format off
EM_JS(void, lumora_push_open, (const char* url), {
    const push = Module.lumoraPush || (Module.lumoraPush = {});
    if (push.source) push.source.close();
    const source = new EventSource(UTF8ToString(url));
    push.source = source;
    source.onopen = () => { if (push.failed) console.log("Push: the message stream is open again"); push.failed = false; };
    source.onerror = () => {
        if (!push.failed) console.warn("Push: the message stream failed; the browser retries it");
        push.failed = true;
    };
    source.onmessage = (event) => {
        const text = String(event.data);
        const bytes = lengthBytesUTF8(text);
        const at = Module._lumora_push_buffer(bytes);
        if (!at) return;
        stringToUTF8(text, at, bytes + 1);
        Module._lumora_push_arrived(bytes);
    };
    // The system's notifications are asked for at the reader's first gesture on the page.
    if (typeof Notification === "function" && Notification.permission === "default" && !push.asking) {
        // Stays set for the life of the page, so reopening the stream does not add a second pair
        // of listeners.
        push.asking = true;
        const ask = () => {
            window.removeEventListener("touchend", ask, true);
            window.removeEventListener("click", ask, true);
            Notification.requestPermission().catch(() => {});
        };
        // Capturing listeners run before the page's own handlers, which could stop the event. A
        // tap can produce both events, so the first one removes both.
        window.addEventListener("touchend", ask, true);
        window.addEventListener("click", ask, true);
    }
});

EM_JS(void, lumora_push_close, (), {
    const push = Module.lumoraPush;
    if (push && push.source) push.source.close();
    if (push) push.source = null;
});

// A notification for the system to show, only while the page is hidden (the app shows its own
// otherwise) and only when the reader allowed it.
EM_JS(void, lumora_push_notify, (const char* title, const char* body), {
    if (!document.hidden || typeof Notification !== "function" || Notification.permission !== "granted") return;
    try {
        // The shared tag makes a new notification replace the previous one instead of piling up.
        new Notification(UTF8ToString(title), { body: UTF8ToString(body), tag: "lumora-push" });
    } catch (error) {
        // Some mobile browsers throw from the Notification constructor; the message itself still
        // reaches the app.
        console.warn("Push: the system would not show the notification: " + error.message);
    }
});
// clang-format on

}  // namespace

WebPush::WebPush(std::string push_url, const std::filesystem::path& data_dir)
    : token_(LoadOrMakePushToken(data_dir)) {
    g_push = this;
    // The path is appended as it stands, so push_url has to bring its own closing slash.
    lumora_push_open((push_url + "stream?token=" + token_).c_str());
}

WebPush::~WebPush() {
    if (g_push == this) {
        lumora_push_close();
        g_push = nullptr;
    }
}

// Returns room for the text and the terminating zero that stringToUTF8 writes. The size is in
// UTF-8 bytes: "né" has two characters but three bytes, so four are reserved. The pointer holds
// until the next Buffer() or Arrived(); null tells the script to drop the event.
char* WebPush::Buffer(int bytes) {
    if (bytes < 0 || static_cast<std::size_t>(bytes) > kMaxEventBytes) {
        engine::LogWarning("Push: a message past " + std::to_string(kMaxEventBytes) +
                           " bytes was dropped");
        return nullptr;
    }
    landing_.assign(static_cast<std::size_t>(bytes) + 1, '\0');
    return landing_.data();
}

void WebPush::Arrived(int bytes) {
    // Only the length last given to Buffer() matches; a stray or repeated call finds landing_
    // empty and is ignored.
    if (bytes < 0 || landing_.size() != static_cast<std::size_t>(bytes) + 1)
        return;
    // Cuts off the terminating zero, which is not part of the message.
    landing_.resize(static_cast<std::size_t>(bytes));
    arrived_.push_back(std::move(landing_));
    landing_.clear();
}

void WebPush::Pump() {
    // The token waits until somebody listens, then is raised once, ahead of any messages. The flag
    // is set first so that a handler that re-enters Pump() cannot raise it twice.
    if (!token_raised_ && token_received_.Count() > 0) {
        token_raised_ = true;
        token_received_.Raise(kSender, token_);
    }
    std::deque<std::string> due;
    // Messages that arrive while handlers run go into the emptied queue and wait for the next
    // Pump().
    due.swap(arrived_);
    for (const std::string& data : due) {
        const std::optional<PushMessage> message = ParsePushEvent(data);
        if (!message)
            continue;
        if (message->notification)
            lumora_push_notify(message->notification->title.c_str(),
                               message->notification->body.c_str());
        message_received_.Raise(*message);
    }
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE char* lumora_push_buffer(int bytes) {
    return platform::g_push ? platform::g_push->Buffer(bytes) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void lumora_push_arrived(int bytes) {
    if (platform::g_push)
        platform::g_push->Arrived(bytes);
}

}  // extern "C"
