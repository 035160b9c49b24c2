#pragma once
// The simulated image loader: records every load asked for; the test or scenario delivers
// pictures (Deliver) or makes them fail (Fail), in any order. A load nobody answers never
// calls back.

#include <functional>
#include <string>
#include <vector>

#include "platform/image_loader.h"

namespace platform {

struct SimImageRequest {
    std::string url{};
    ImageCachePolicy cache{};
    std::function<void(const LoadedImage&)> on_done;
    bool answered = false;
};

class SimImageLoader final : public ImageLoader {
  public:
    void Load(std::string_view url, ImageCachePolicy cache,
              std::function<void(const LoadedImage&)> on_done) override {
        requests_.push_back({std::string(url), cache, std::move(on_done), false});
    }
    // Completes every unanswered load of `url` with a picture; returns how many.
    int Deliver(std::string_view url, int width = 256, int height = 256) {
        return Answer(url, [&](const SimImageRequest& request) {
            return LoadedImage{request.url, request.url, width, height, ""};
        });
    }
    // Completes every unanswered load of `url` with a failure; returns how many.
    int Fail(std::string_view url, std::string error = "HTTP/1.1 404 Not Found") {
        return Answer(url, [&](const SimImageRequest& request) {
            return LoadedImage{request.url, "", 0, 0, error};
        });
    }
    const std::vector<SimImageRequest>& Requests() const { return requests_; }

  private:
    template <class MakeResult>
    int Answer(std::string_view url, MakeResult make_result) {
        int count = 0;
        for (std::size_t i = 0; i < requests_.size(); ++i) {
            if (requests_[i].answered || requests_[i].url != url)
                continue;
            requests_[i].answered = true;
            ++count;
            // A callback may ask for more pictures: copy what it needs before calling it.
            const LoadedImage result = make_result(requests_[i]);
            auto on_done = requests_[i].on_done;
            if (on_done)
                on_done(result);
        }
        return count;
    }

    std::vector<SimImageRequest> requests_;
};

}  // namespace platform
