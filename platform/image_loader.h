#pragma once
// Loads a picture from a URL (catalogue thumbnails), optionally through a cache kept for a
// given lifetime. The callback runs on the main thread once the picture is there; a picture
// that cannot be loaded never calls it.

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
};

class ImageLoader {
  public:
    virtual ~ImageLoader() = default;
    virtual void Load(std::string_view url, ImageCachePolicy cache,
                      std::function<void(const LoadedImage&)> on_loaded) = 0;
};

}  // namespace platform
