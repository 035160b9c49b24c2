#include "tracking/cloud_recognition.h"

#include <algorithm>

void CloudRecognition::Awake() {
    auto& tracker = Service<platform::ArTracker>();
    initialized_listener_ = tracker.CloudInitialized().Add([this] { OnCloudInitialized(); });
    scanning_listener_ = tracker.CloudScanningChanged().Add([this](bool scanning) {
        EachHandler([scanning](ICloudRecoEventHandler& h) { h.OnStateChanged(scanning); });
    });
    result_listener_ = tracker.CloudResult().Add([this](const platform::CloudSearchResult& result) {
        EachHandler([&result](ICloudRecoEventHandler& h) { h.OnNewSearchResult(result); });
    });
}

void CloudRecognition::OnDestroy() {
    auto& tracker = Service<platform::ArTracker>();
    tracker.CloudInitialized().Remove(initialized_listener_);
    tracker.CloudScanningChanged().Remove(scanning_listener_);
    tracker.CloudResult().Remove(result_listener_);
    handlers_.clear();
}

void CloudRecognition::OnCloudInitialized() {
    auto& tracker = Service<platform::ArTracker>();
    EachHandler([&tracker](ICloudRecoEventHandler& h) { h.OnInitialized(tracker); });
    tracker.StartCloudRecognition();
}

template <class Call>
void CloudRecognition::EachHandler(Call&& call) {
    const auto handlers = handlers_;
    for (ICloudRecoEventHandler* handler : handlers) {
        if (std::ranges::find(handlers_, handler) != handlers_.end())
            call(*handler);
    }
}

void CloudRecognition::RegisterEventHandler(ICloudRecoEventHandler& handler) {
    if (std::ranges::find(handlers_, &handler) == handlers_.end())
        handlers_.push_back(&handler);
}

void CloudRecognition::UnregisterEventHandler(ICloudRecoEventHandler& handler) {
    std::erase(handlers_, &handler);
}
