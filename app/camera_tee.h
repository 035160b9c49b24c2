#pragma once
// CameraTee: sits between a camera feed and whoever reads it (the vision tracker), passes every
// frame on and keeps a copy of the latest one, so the screen draws the very picture the tracker
// saw last. Runs on the main thread.
//
//   auto seen = std::make_shared<app::CameraTee::Latest>();
//   tracker.AttachFeed(std::make_unique<app::CameraTee>(std::move(feed), seen), timing);
//   // seen->picture: the frame the tracker read last (empty before the first)

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera_feed.h"
#include "render/rgba_image.h"

namespace app {

class CameraTee final : public platform::CameraFeed {
  public:
    // The latest frame as a picture, its number for uploads, and the lens it was taken
    // through when a calibration is known (else the tracker's field of view holds).
    struct Latest {
        render::RgbaImage picture;
        std::uint64_t serial = 0;
        std::optional<platform::CameraIntrinsics> calibration{};
    };

    explicit CameraTee(std::unique_ptr<platform::CameraFeed> inner,
                       std::shared_ptr<Latest> latest = std::make_shared<Latest>())
        : inner_(std::move(inner)), latest_(std::move(latest)) {}

    bool Open(std::string& error) override { return inner_->Open(error); }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return inner_->IsOpen(); }
    std::optional<platform::CameraFrame> Read() override;
    double DeclaredFps() const override { return inner_->DeclaredFps(); }
    bool Rewind() override { return inner_->Rewind(); }
    std::string Describe() const override { return inner_->Describe(); }

    std::shared_ptr<Latest> Shared() const { return latest_; }

  private:
    std::unique_ptr<platform::CameraFeed> inner_;
    std::shared_ptr<Latest> latest_;
};

}  // namespace app
