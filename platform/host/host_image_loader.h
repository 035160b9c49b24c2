#pragma once
// The real image loader: GETs a picture through the app's web client (so TLS is verified as
// for every request, and the transcript shows the request and its reply), decodes PNG and
// JPEG within bounds (picture_decoder.h), and keeps the pixels under the picture's texture
// name (its address) for image widgets to draw. With the cache on, a picture fetched less than
// the lifetime ago is taken from the data folder's cache (image_cache.h) without a request;
// an older one is fetched again and the entry renewed. Only pictures that decode are cached.
//
// Every load ends in exactly one callback, from Pump() (the frame loop), never inside Load:
// the picture, or the failure (HTTP or network error, not a PNG or JPEG, too large).
//
// Not thread-safe: main thread only. The web client must outlive it.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/services.h"
#include "platform/host/image_cache.h"
#include "platform/host/picture_decoder.h"
#include "platform/image_loader.h"
#include "platform/web.h"

namespace platform {

struct HostImageLoaderOptions {
    std::filesystem::path cache_folder;
    PictureLimits limits{};
    // Seconds, for cache lifetimes; runs on across runs (the world gives its calendar).
    std::function<double()> now;
};

class HostImageLoader final : public ImageLoader, public engine::Pumpable {
  public:
    HostImageLoader(Web& web, HostImageLoaderOptions options);

    void Load(std::string_view url, ImageCachePolicy cache,
              std::function<void(const LoadedImage&)> on_done) override;
    // Completes the loads whose picture has arrived or failed.
    void Pump() override;

    // The pixels kept under a texture name; null when there are none.
    const Picture* Find(std::string_view texture) const;
    // Loads not yet called back.
    std::size_t PendingCount() const { return pending_.size(); }

  private:
    struct Pending {
        std::string url;
        ImageCachePolicy cache;
        std::function<void(const LoadedImage&)> on_done;
        WebRequest request;          // invalid for a cache hit
        std::string cached_bytes{};  // a cache hit's bytes
    };

    LoadedImage Finish(Pending& load);
    LoadedImage Keep(const std::string& url, Picture picture);
    double Now() const { return options_.now ? options_.now() : 0.0; }

    Web& web_;
    HostImageLoaderOptions options_;
    ImageCache cache_;
    std::vector<Pending> pending_;
    std::map<std::string, Picture, std::less<>> textures_;
};

}  // namespace platform
