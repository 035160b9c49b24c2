#pragma once
// Which links the app hands on to a browser or the system: web pages, mail, phone calls and
// text messages ("http:", "https:", "mailto:", "tel:", "sms:", in any letter case). Links come
// from the server (menus, leads, notifications), so anything else ("file:", "javascript:",
// "data:", an app's own scheme) is refused by the in-app browser and the system URL opener.

#include <string_view>

namespace platform {

bool IsAllowedLinkScheme(std::string_view url);

}  // namespace platform
