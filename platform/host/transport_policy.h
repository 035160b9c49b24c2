#pragma once
// The transport policy every request of the app follows, in one place: the web client's
// transfers and the video player's byte-range reads configure their libcurl handles here,
// so no path to the network verifies TLS differently from another.
//
// - TLS peers are always verified (peer and host name), against the system store or `ca_file`;
// - http and https only; connect time-out 30 s; a transfer that receives nothing for 60 s fails;
// - redirects (when followed) to https only, at most 5.
//
// Not for: per-request choices (method, headers, body, callbacks); the caller sets those.

#include <curl/curl.h>

#include <stdexcept>
#include <string>

namespace platform {

enum class FollowRedirects { No, HttpsOnly };

// Starts libcurl once for the process; throws std::runtime_error when it cannot.
void StartCurlOnce();

// Applies the policy above to `easy`; throws std::runtime_error when libcurl refuses an option.
void ApplyTransportPolicy(CURL* easy, const std::string& ca_file, FollowRedirects follow);

// curl_easy_setopt that throws std::runtime_error naming libcurl's reason.
template <class T>
void SetCurlOption(CURL* easy, CURLoption option, T value) {
    const CURLcode result = curl_easy_setopt(easy, option, value);
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl option rejected: ") +
                                 curl_easy_strerror(result));
    }
}

}  // namespace platform
