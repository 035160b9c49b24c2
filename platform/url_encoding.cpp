#include "platform/url_encoding.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace platform {

std::string PercentEncode(std::string_view component) {
    if (component.empty()) return {};
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(nullptr, component.data(), static_cast<int>(component.size())),
        &curl_free);
    if (!escaped) throw std::runtime_error("percent-encoding failed: out of memory");
    return std::string(escaped.get());
}

}  // namespace platform
