// The browser's URL opener and in-app browser (web_url_opener.h, web_browser.h).
#include <emscripten/emscripten.h>

#include <string>

#include "engine/log.h"
#include "platform/link_schemes.h"
#include "platform/web/web_browser.h"
#include "platform/web/web_url_opener.h"

namespace platform {
namespace {

WebBrowser* g_browser = nullptr;  // the page's frame answers this browser

// "#RRGGBB" as it stands; anything else is "" (the bar's default), so no option text is read
// as more of the bar's style.
std::string CssColour(const std::string& colour) {
    const bool hex = colour.size() == 7 && colour[0] == '#' &&
                     colour.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    return hex ? colour : std::string();
}

// clang-format off
EM_JS(void, lumora_open_url, (const char* url), {
    const link = UTF8ToString(url);
    if (/^https?:/i.test(link)) {
        window.open(link, "_blank", "noopener,noreferrer");
        return;
    }
    const anchor = document.createElement("a");
    anchor.href = link;
    anchor.rel = "noopener noreferrer";
    anchor.style.display = "none";
    document.body.appendChild(anchor);
    anchor.click();
    anchor.remove();
});

// The overlay: a bar (back, title, "open in a tab") over a frame of the page. The texts are
// set as text, never as markup.
EM_JS(void, lumora_browser_show, (const char* url, const char* title, const char* back,
                                  const char* bar, const char* text), {
    const link = UTF8ToString(url);
    let overlay = document.getElementById("lumora-browser");
    if (overlay) overlay.remove();
    overlay = document.createElement("div");
    overlay.id = "lumora-browser";
    overlay.style.cssText = "position:fixed;inset:0;z-index:10;display:flex;flex-direction:column;background:#fff";
    const head = document.createElement("div");
    head.style.cssText = "display:flex;align-items:center;gap:8px;padding:8px;" +
        "padding-top:calc(8px + env(safe-area-inset-top));font:16px sans-serif;" +
        "background:" + (UTF8ToString(bar) || "#1b2a41") + ";color:" + (UTF8ToString(text) || "#fff");
    const button = (label, name) => {
        const b = document.createElement("button");
        b.textContent = label;
        b.name = name;
        b.style.cssText = "font:inherit;color:inherit;background:transparent;border:1px solid currentColor;" +
            "border-radius:8px;padding:6px 10px";
        return b;
    };
    const backButton = button(UTF8ToString(back), "back");
    const heading = document.createElement("span");
    heading.textContent = UTF8ToString(title);
    heading.style.cssText = "flex:1;text-align:center;overflow:hidden;text-overflow:ellipsis;white-space:nowrap";
    const tab = button("\u2197", "tab");
    tab.title = "Open in a new tab";
    tab.onclick = () => window.open(link, "_blank", "noopener,noreferrer");
    head.append(backButton, heading, tab);
    const frame = document.createElement("iframe");
    frame.setAttribute("credentialless", "");
    frame.setAttribute("sandbox", "allow-scripts allow-forms allow-same-origin allow-popups");
    frame.setAttribute("referrerpolicy", "no-referrer");
    frame.style.cssText = "flex:1;border:0;width:100%";
    frame.src = link;
    overlay.append(head, frame);
    document.body.appendChild(overlay);
    const close = () => {
        window.removeEventListener("popstate", close);
        overlay.remove();
        Module._lumora_browser_closed();
    };
    backButton.onclick = () => {
        close();
        // The history entry the frame added goes with it, so the next back is the app's own.
        if (history.state && history.state.lumoraBrowser) history.back();
    };
    // The phone's own back gesture closes the page too, as on the phone.
    history.pushState({ lumoraBrowser: true }, "");
    window.addEventListener("popstate", close);
});

EM_JS(void, lumora_browser_remove, (), {
    const overlay = document.getElementById("lumora-browser");
    if (overlay) overlay.remove();
});
// clang-format on

}  // namespace

void WebUrlOpener::Open(std::string_view url) {
    if (!IsAllowedLinkScheme(url)) {
        engine::LogWarning("Not opening \"" + std::string(url) +
                           "\": only web, mail and phone links are opened");
        return;
    }
    lumora_open_url(std::string(url).c_str());
}

WebBrowser::WebBrowser() {
    g_browser = this;
}

WebBrowser::~WebBrowser() {
    if (g_browser == this) {
        lumora_browser_remove();
        g_browser = nullptr;
    }
}

void WebBrowser::Show(std::string_view url, const BrowserOptions& options) {
    open_ = true;
    const std::string back = options.back_button_text.empty() ? kBack : options.back_button_text;
    lumora_browser_show(std::string(url).c_str(), options.page_title.c_str(), back.c_str(),
                        CssColour(options.bar_color).c_str(),
                        CssColour(options.text_color).c_str());
}

}  // namespace platform

extern "C" {

EMSCRIPTEN_KEEPALIVE void lumora_browser_closed() {
    if (platform::g_browser)
        platform::g_browser->Closed();
}

}  // extern "C"
