#pragma once
// The simulated image loader: records every load asked for; the test or scenario delivers
// pictures (Deliver) or lets them fail silently, in any order.

#include <functional>
#include <string>
#include <vector>

#include "platform/image_loader.h"

namespace platform {

struct SimImageRequest {
    std::string url{};
    ImageCachePolicy cache{};
    std::function<void(const LoadedImage&)> on_loaded;
    bool delivered = false;
};

class SimImageLoader final : public ImageLoader {
  public:
    void Load(std::string_view url, ImageCachePolicy cache,
              std::function<void(const LoadedImage&)> on_loaded) override {
        requests_.push_back({std::string(url), cache, std::move(on_loaded), false});
    }
    // Completes every undelivered load of `url`; returns how many.
    int Deliver(std::string_view url, int width = 256, int height = 256) {
        int count = 0;
        for (auto& request : requests_) {
            if (request.delivered || request.url != url)
                continue;
            request.delivered = true;
            ++count;
            if (request.on_loaded)
                request.on_loaded({request.url, request.url, width, height});
        }
        return count;
    }
    const std::vector<SimImageRequest>& Requests() const { return requests_; }

  private:
    std::vector<SimImageRequest> requests_;
};

}  // namespace platform
