// The cloud client's transport in a browser: each job is one synchronous fetch on the client's
// own worker thread (a pthread, where a blocking request is allowed), so the page's frame loop
// never waits for the service. The frame goes out as a greyscale JPEG, the page's reference
// picture is decoded here; the job thread and the reply's reading are the desktop client's
// (platform/host/cloud_jobs.cpp). TLS and certificates are the browser's: `ca_file` is unused.

#include <emscripten/fetch.h>

// The JPEG writer and the picture reader, private to this file.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/cloud_query.h"
#include "platform/url_encoding.h"

namespace platform {
namespace {

constexpr int kJpegQuality = 80;
constexpr std::size_t kMaxReplyBytes = 16 * 1024;

using FetchHandle = std::unique_ptr<emscripten_fetch_t, decltype(&emscripten_fetch_close)>;

struct Reply {
    std::string error;  // "" on a 200 reply within the limit
    std::string body;
};

Reply FetchNow(const char* method, const std::string& url, const std::string& payload,
               const char* content_type, unsigned timeout_ms, std::size_t limit) {
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, method);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS;
    attr.timeoutMSecs = timeout_ms;
    const char* headers[] = {"Content-Type", content_type, nullptr};
    if (content_type) {
        attr.requestHeaders = headers;
        attr.requestData = payload.data();
        attr.requestDataSize = payload.size();
    }
    const FetchHandle fetch(emscripten_fetch(&attr, url.c_str()), &emscripten_fetch_close);
    Reply reply;
    if (!fetch) {
        reply.error = "the browser could not start the request";
    } else if (fetch->status == 0) {
        reply.error = "no answer from the server";
    } else if (fetch->status != 200) {
        reply.error = "the server answered " + std::to_string(fetch->status);
    } else if (fetch->numBytes > limit) {
        reply.error = "the answer is longer than " + std::to_string(limit) + " bytes";
    } else {
        reply.body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    }
    return reply;
}

void AppendBytes(void* context, void* data, int size) {
    auto& out = *static_cast<std::string*>(context);
    out.append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string EncodeCloudQuery(const cv::Mat& grey) {
    cv::Mat small = CloudQueryPicture(grey);
    if (!small.isContinuous())
        small = small.clone();
    std::string bytes;
    stbi_write_jpg_to_func(&AppendBytes, &bytes, small.cols, small.rows, 1, small.data,
                           kJpegQuality);
    return bytes;
}

CloudAnswer CloudQueryClient::Ask(const std::string& jpeg) const {
    const std::string url = service_.content_server +
                            "cloud/v1/recognize?rebrand_id=" + PercentEncode(service_.rebrand_id) +
                            "&ud_id=" + PercentEncode(service_.device_id);
    const Reply reply =
        FetchNow("POST", url, jpeg, "image/jpeg", kTimeoutSeconds * 1000, kMaxReplyBytes);
    if (!reply.error.empty()) {
        CloudAnswer answer;
        answer.error = reply.error;
        return answer;
    }
    return ReadCloudReply(reply.body);
}

CloudAnswer CloudQueryClient::Fetch(const std::string& url) const {
    CloudAnswer answer;
    const Reply reply =
        FetchNow("GET", url, {}, nullptr, 4 * kTimeoutSeconds * 1000, kMaxPictureBytes);
    answer.error = reply.error;
    if (!answer.error.empty())
        return answer;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(reply.body.data()),
                              static_cast<int>(reply.body.size()), &width, &height, &channels, 1),
        &stbi_image_free);
    if (!pixels) {
        answer.error = "the page's picture is not a picture";
        return answer;
    }
    answer.grey = cv::Mat(height, width, CV_8U, pixels.get()).clone();
    answer.features = vision::ExtractPageFeatures(answer.grey);
    return answer;
}

}  // namespace platform
