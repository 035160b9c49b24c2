#pragma once
// Reads the cloud recogniser's search results. A page's metadata is up to three fields split
// at "|": the content kind ("3d" or anything else for a video), the asset name or video URL,
// and an access flag ("0" = restricted; missing = allowed). A restricted page opens the alert
// "Alert!" / "Content Restricted!" and is not tracked; otherwise AppManager gets the content's
// address (the asset bundle of the cleaned name for 3d, the video URL on flat pages) and the
// page is tracked on the template target, whose handler then reports it found.
//
// Lives on the "CloudRecognition" object beside CloudRecognition. Touches AppManager and
// CallInOptInController through their Instance, and the finder it was handed.

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/ref.h"
#include "tracking/ar_target_behaviour.h"
#include "tracking/cloud_reco_events.h"

namespace tracking {

// The metadata's fields, split at every "|" (empty fields kept; never an empty list).
std::vector<std::string> SplitMetadata(std::string_view metadata);

}  // namespace tracking

class CloudRecoEventHandler : public engine::Component, public ICloudRecoEventHandler {
  public:
    void OnInitialized(CloudTargetFinder& targetFinder) override;
    void OnInitError(const std::string& initError) override;
    void OnUpdateError(const std::string& updateError) override;
    // Scanning again: the recognised targets are cleared, their scene objects kept.
    void OnStateChanged(bool scanning) override;
    void OnNewSearchResult(const platform::CloudSearchResult& targetSearchResult) override;

    CloudTargetFinder* mTargetFinder = nullptr;
    engine::Ref<engine::GameObject> mParentOfImageTargetTemplate;
    engine::Ref<ArTargetBehaviour> ImageTargetTemplate;
    std::string sBundleUrl;
    std::string sAssetsType;
    std::string sAssetsName;

  protected:
    void Start() override;
    void OnDestroy() override;

  private:
    CloudTargetFinder& Finder() const;
    void SetContentAddress();
};
