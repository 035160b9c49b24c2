/*
 * Starts libcurl and sets the shared options on a handle; a refused option throws midway, leaving
 * the earlier ones set.
 */
#include "platform/host/transport_policy.h"

namespace platform {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 5;

}  // namespace

void StartCurlOnce() {
    // The static makes racing first calls wait for one start, and its stored result makes later
    // calls throw again after a failure.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl could not start: ") +
                                 curl_easy_strerror(result));
    }
}

void ApplyTransportPolicy(CURL* easy, const std::string& ca_file, FollowRedirects follow) {
    // Without this libcurl may use signals for time-outs, which is unsafe with several threads.
    SetCurlOption(easy, CURLOPT_NOSIGNAL, 1L);
    SetCurlOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    SetCurlOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    SetCurlOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file.empty())
        SetCurlOption(easy, CURLOPT_CAINFO, ca_file.c_str());
    SetCurlOption(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    SetCurlOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    SetCurlOption(easy, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    if (follow == FollowRedirects::HttpsOnly) {
        SetCurlOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
        SetCurlOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        SetCurlOption(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    } else {
        // Set explicitly, so a reused handle doesn't go on following redirects.
        SetCurlOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
}

}  // namespace platform
