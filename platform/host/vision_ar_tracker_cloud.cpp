// The camera tracker's cloud half: asking the cloud about the frames while cloud recognition
// runs, reporting what it names, and following a named page on the template target once its
// picture has come.
#include "platform/host/vision_ar_tracker.h"

#include <algorithm>

#include "engine/log.h"

namespace platform {
namespace {

constexpr std::size_t kKeptCloudAnswers = 32;

}  // namespace

void VisionArTracker::SetCloudService(CloudService service) {
    cloud_ = std::make_unique<CloudQueryClient>(std::move(service));
}

void VisionArTracker::ClearCloudResults() {
    // The app clears the results just before it tracks one: the service's answers are kept
    // (only the once-per-page reporting starts again).
    state_.ClearCloudResults();
}

void VisionArTracker::TrackCloudResult(const CloudSearchResult& result,
                                       std::string_view template_target) {
    state_.TrackCloudResult(result, template_target);
    const auto answer = cloud_answers_.find(result.target_name);
    if (!cloud_ || answer == cloud_answers_.end())
        return;  // a scripted result: nothing to see in the frames
    cloud_wanted_ = CloudPageWanted{.template_target = std::string(template_target),
                                    .page = result.target_name,
                                    .picture = answer->second.picture,
                                    .width = answer->second.width};
}

void VisionArTracker::PumpCloud(const cv::Mat& grey, double time, bool wait) {
    if (!cloud_)
        return;
    if (wait)
        cloud_->WaitIdle();
    if (auto answer = cloud_->TakeAnswer())
        TakeCloudAnswer(std::move(*answer), time);
    if (cloud_->Busy())
        return;
    if (cloud_wanted_ && !cloud_wanted_->requested && time + 1e-9 >= cloud_wanted_->next_attempt) {
        cloud_wanted_->requested =
            cloud_->Submit({.kind = CloudJob::Kind::Picture, .payload = cloud_wanted_->picture});
        return;
    }
    if (!state_.IsCloudScanning() || time + 1e-9 < next_cloud_query_)
        return;
    if (cloud_->Submit({.kind = CloudJob::Kind::Query, .payload = EncodeCloudQuery(grey)}))
        next_cloud_query_ = time + kCloudQuerySeconds;
}

void VisionArTracker::TakeCloudAnswer(CloudAnswer answer, double time) {
    if (answer.kind == CloudJob::Kind::Picture) {
        if (!cloud_wanted_)
            return;
        if (!answer.error.empty()) {
            engine::LogWarning("AR tracker: cannot fetch the picture of '" + cloud_wanted_->page +
                               "': " + answer.error);
            cloud_wanted_->requested = false;  // asked again at the next slot
            cloud_wanted_->next_attempt = time + kCloudQuerySeconds;
            return;
        }
        auto page = std::make_shared<VisionPage>();
        page->name = cloud_wanted_->template_target;
        page->dataset = 0;
        page->model.picture = answer.grey.size();
        page->model.width = static_cast<float>(cloud_wanted_->width);
        page->model.height = page->model.width * static_cast<float>(answer.grey.rows) /
                             static_cast<float>(std::max(1, answer.grey.cols));
        page->picture = std::move(answer.grey);
        page->features = std::move(answer.features);
        engine::Log("AR tracker: tracking cloud page '" + cloud_wanted_->page + "' on " +
                    cloud_wanted_->template_target);
        cloud_page_ = std::move(page);
        cloud_tracked_ = cloud_wanted_->page;
        cloud_wanted_.reset();
        RebuildIndex();
        return;
    }
    if (!answer.error.empty()) {
        engine::LogWarning("AR tracker: cloud recognition failed: " + answer.error);
        return;
    }
    if (!answer.target)
        return;
    const std::string target = *answer.target;
    if (target == cloud_tracked_)
        return;  // already followed on the template target
    for (const auto& known : state_.RecognisedResults()) {
        if (known.target_name == target)
            return;  // reported once until the results are cleared
    }
    if (cloud_answers_.size() >= kKeptCloudAnswers)
        cloud_answers_.clear();
    CloudSearchResult result;
    result.target_name = target;
    if (!answer.metadata.empty())
        result.metadata = answer.metadata;
    cloud_answers_[target] = std::move(answer);
    state_.RaiseCloudResult(result);
}

}  // namespace platform
