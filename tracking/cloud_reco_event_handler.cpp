/*
 * Takes a cloud search result from its metadata text to a tracked page. Start registers this
 * component with the CloudRecognition beside it, but only if the template is set;
 * OnNewSearchResult then splits the metadata, stores the fields, writes the content address to
 * ScannerLink::Target() and asks the finder to track the page. A result without metadata, without
 * an asset field or with restricted access returns before the finder is touched, so earlier
 * results are not cleared.
 */
#include "tracking/cloud_reco_event_handler.h"

#include <vector>

#include "core/constant.h"
#include "core/scanner_link.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "formats/cleaned_name.h"
#include "leads/call_in_opt_in_controller.h"
#include "tracking/cloud_recognition.h"

namespace tracking {

std::vector<std::string> SplitMetadata(std::string_view metadata) {
    std::vector<std::string> fields;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = metadata.find('|', begin);
        fields.emplace_back(
            metadata.substr(begin, end == std::string_view::npos ? end : end - begin));
        if (end == std::string_view::npos)
            return fields;
        // After a trailing "|" begin equals the text's length, where substr still gives an empty
        // field: "3d|mug|" splits into "3d", "mug" and "".
        begin = end + 1;
    }
}

}  // namespace tracking

void CloudRecoEventHandler::Start() {
    if (!ImageTargetTemplate)
        return;
    mParentOfImageTargetTemplate = ImageTargetTemplate->gameObject();
    if (auto* recognition = GetComponent<CloudRecognition>())
        recognition->RegisterEventHandler(*this);
}

void CloudRecoEventHandler::OnDestroy() {
    if (auto* recognition = GetComponent<CloudRecognition>())
        recognition->UnregisterEventHandler(*this);
}

void CloudRecoEventHandler::OnInitialized(CloudTargetFinder& targetFinder) {
    mTargetFinder = &targetFinder;
}

void CloudRecoEventHandler::OnInitError(const std::string& /*initError*/) {}

void CloudRecoEventHandler::OnUpdateError(const std::string& /*updateError*/) {}

CloudTargetFinder& CloudRecoEventHandler::Finder() const {
    // Until OnInitialized has handed over a finder, the tracker service itself serves as one.
    return mTargetFinder ? *mTargetFinder : Service<platform::ArTracker>();
}

void CloudRecoEventHandler::OnStateChanged(bool scanning) {
    if (scanning)
        Finder().ClearCloudResults();
}

void CloudRecoEventHandler::OnNewSearchResult(
    const platform::CloudSearchResult& targetSearchResult) {
    if (!targetSearchResult.metadata) {
        engine::Log("Target metadata not available.");
        return;
    }
    const std::string& metadata = *targetSearchResult.metadata;
    engine::Log("Metadata\t" + metadata);
    engine::Log("TargetName\t" + targetSearchResult.target_name);

    sBundleUrl = metadata;
    const std::vector<std::string> fields = tracking::SplitMetadata(metadata);
    sAssetsType = fields[0];
    if (fields.size() < 2) {
        engine::LogError("Cloud metadata without an asset field: " + metadata);
        return;
    }
    sAssetsName = fields[1];
    // Only the exact text "0" restricts; an empty third field counts as allowed.
    const std::string access = fields.size() >= 3 ? fields[2] : "1";
    if (access == "0") {
        CallInOptInController::Instance->OpenAlert("Alert!", "Content Restricted!");
        return;
    }
    // The address goes in before tracking starts, so that whatever reacts to the found page can
    // already read it.
    SetContentAddress();
    Finder().ClearCloudResults();
    Finder().TrackCloudResult(targetSearchResult, ImageTargetTemplate->TargetKey());
}

void CloudRecoEventHandler::SetContentAddress() {
    FoundTarget& app = ScannerLink::Target();
    if (sAssetsType == "3d") {
        app.assets_url =
            core::ContentFileUrl("assetbundle_android/" + core::CleanedCloudAssetName(sAssetsName));
        app.assets_name = sAssetsName;
        return;
    }
    // For a cylinder assets_url keeps its earlier value, and a video leaves assets_name as it was
    // on either shape.
    if (!app.isCylinder) {
        engine::Log("Set cloud video url");
        app.assets_url = sAssetsName;
    }
}
