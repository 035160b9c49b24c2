#pragma once
// Loads a picture from a URL (catalogue thumbnails, notification pictures), optionally through
// a cache kept for a given lifetime. The callback runs exactly once per load, on the main
// thread and never inside Load itself: with the picture, or with the reason it could not be
// had (an HTTP or network error, a body that is not a PNG or JPEG picture, one too large).
// A caller that gets a failure keeps what it showed before and writes the reason as one log
// line; nothing is retried.
//
// Implementations: platform/host/host_image_loader.h (GET through the web client, decoded,
// cached on disk) and platform/sim/sim_image_loader.h (scripted).

#include <functional>
#include <string>
#include <string_view>

namespace platform {

struct ImageCachePolicy {
    bool enabled = false;
    double lifetime_seconds = 0.0;
};

struct LoadedImage {
    std::string url{};
    std::string texture{};  // name under which the picture is available to image widgets
    int width = 0;
    int height = 0;
    std::string error{};  // why the picture could not be had; "" when it was loaded
    bool Failed() const { return !error.empty(); }
};

class ImageLoader {
  public:
    virtual ~ImageLoader() = default;
    virtual void Load(std::string_view url, ImageCachePolicy cache,
                      std::function<void(const LoadedImage&)> on_done) = 0;
};

}  // namespace platform
