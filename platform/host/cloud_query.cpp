/*
 * Carries the cloud jobs over libcurl and turns camera frames into the JPEG that a query posts.
 * The worker thread calls Ask() for a query and Fetch() for a reference picture; both prepare a
 * transfer of their own, gather the reply in a size-limited Body and run it through Perform().
 * Ask() then parses the reply as JSON, while Fetch() decodes it, turns it grey and extracts its
 * features. Failed transfers and unusable replies come back as text in the answer's error. Neither
 * method touches the state guarded by the client's mutex, which is why they can run unlocked.
 */
#include "platform/host/cloud_query.h"

#include <curl/curl.h>
#include <turbojpeg.h>

#include <cstddef>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <span>
#include <stdexcept>

#include "platform/host/picture_decoder.h"
#include "platform/host/transport_policy.h"

namespace platform {

namespace {

constexpr int kJpegQuality = 80;
constexpr int kMaxPictureSide = 8192;
constexpr std::size_t kMaxReplyBytes = 16 * 1024;

// The limit starts at 0, which refuses every byte, so each transfer has to set its own.
struct Body {
    std::string bytes;
    std::size_t limit = 0;
};

// libcurl calls this for each chunk and aborts the transfer when the count returned differs from
// the count given. With a limit of 16384 and 16000 bytes held, a chunk of 400 would make 16400, so
// 0 is returned and nothing of it is kept.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    if (body.bytes.size() + size * count > body.limit)
        return 0;  // no answer is this long: stop reading
    body.bytes.append(data, size * count);
    return size * count;
}

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// Runs a prepared transfer; "" on a 200 reply, else why not.
std::string Perform(CURL* easy) {
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    const CURLcode result = curl_easy_perform(easy);
    // The buffer lives on this stack frame while the handle outlives it, so libcurl must let go of
    // it before the return.
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK)
        return error_text[0] ? error_text : curl_easy_strerror(result);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // Any other status is a failure, including a redirect, and its body is not read as an answer.
    return status == 200 ? "" : "the server answered " + std::to_string(status);
}

std::string Escape(CURL* easy, const std::string& text) {
    // The escaped text is allocated by libcurl and must go back through curl_free. An allocation
    // failure gives an empty parameter.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(easy, text.c_str(), static_cast<int>(text.size())), &curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

}  // namespace

std::string EncodeCloudQuery(const cv::Mat& grey) {
    cv::Mat small = CloudQueryPicture(grey);
    // An empty result means the frame could not be encoded; depths other than 8 bits are refused
    // here.
    if (small.empty() || small.depth() != CV_8U)
        return {};
    // Going from three channels to one makes OpenCV allocate a new buffer, so the caller's frame
    // stays as it was even when `small` shares its pixels.
    if (small.channels() == 3)
        cv::cvtColor(small, small, cv::COLOR_BGR2GRAY);
    if (small.channels() != 1)
        return {};
    const std::unique_ptr<void, decltype(&tjDestroy)> encoder(tjInitCompress(), &tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // The row step is passed as the pitch, so a picture with padded rows encodes correctly. With
    // `jpeg` null, TurboJPEG allocates the output itself, and both paths below must free it with
    // tjFree.
    if (!encoder || tjCompress2(encoder.get(), small.ptr(), small.cols,
                                static_cast<int>(small.step), small.rows, TJPF_GRAY, &jpeg, &size,
                                TJSAMP_GRAY, kJpegQuality, TJFLAG_ACCURATEDCT) != 0) {
        tjFree(jpeg);
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

CloudAnswer CloudQueryClient::Ask(const std::string& jpeg) const {
    CloudAnswer answer;
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        answer.error = "libcurl could not start a transfer";
        return answer;
    }
    Body body{.bytes = {}, .limit = kMaxReplyBytes};
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: image/jpeg");
    // An empty "Expect:" stops libcurl from adding "Expect: 100-continue" to larger posts, which
    // would wait for the server's go-ahead before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    // libcurl keeps only a pointer to the list, so the list has to live until the transfer is
    // over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                            &curl_slist_free_all);
    try {
        CURL* handle = easy.get();
        ApplyTransportPolicy(handle, service_.ca_file, FollowRedirects::No);
        const std::string url = service_.content_server + "cloud/v1/recognize?rebrand_id=" +
                                Escape(handle, service_.rebrand_id) +
                                "&ud_id=" + Escape(handle, service_.device_id);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTimeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
        // The JPEG holds zero bytes, so its length must be given explicitly. libcurl does not copy
        // the data of POSTFIELDS; `jpeg` has to stay alive until Perform() returns.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(jpeg.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, jpeg.data());
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&body));
        answer.error = Perform(handle);
        if (!answer.error.empty())
            return answer;
        answer = ReadCloudReply(body.bytes);
    } catch (const std::exception& error) {
        answer = CloudAnswer{};
        answer.error = std::string("unreadable answer: ") + error.what();
    }
    return answer;
}

CloudAnswer CloudQueryClient::Fetch(const std::string& url) const {
    CloudAnswer answer;
    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        answer.error = "libcurl could not start a transfer";
        return answer;
    }
    Body body{.bytes = {}, .limit = kMaxPictureBytes};
    try {
        CURL* handle = easy.get();
        ApplyTransportPolicy(handle, service_.ca_file, FollowRedirects::No);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // A picture may be far larger than a query's reply, so it gets four times the time: 4 * 5
        // = 20 seconds.
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, 4 * kTimeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&body));
        answer.error = Perform(handle);
    } catch (const std::exception& error) {
        answer.error = error.what();
    }
    if (!answer.error.empty())
        return answer;
    const PictureLimits limits{
        .max_width = kMaxPictureSide, .max_height = kMaxPictureSide, .max_bytes = kMaxPictureBytes};
    DecodedPicture decoded = DecodePicture(std::as_bytes(std::span(body.bytes)), limits);
    if (!decoded.Ok()) {
        answer.error = "the page's picture is not a picture (" + decoded.error + ")";
        return answer;
    }
    Picture& picture = decoded.picture;
    // The cv::Mat only wraps the decoded RGBA bytes, while the conversion writes into a buffer of
    // its own, so `grey` stays valid after `decoded` is gone.
    cv::cvtColor(cv::Mat(picture.height, picture.width, CV_8UC4, picture.rgba.data()), answer.grey,
                 cv::COLOR_RGBA2GRAY);
    answer.features = vision::ExtractPageFeatures(answer.grey);
    return answer;
}

}  // namespace platform
