/*
 * Relays three tracker signals to a list of registered handlers. Awake subscribes to the tracker,
 * and every signal passes through EachHandler, which calls the handlers one at a time inside a
 * guard.
 */
#include "tracking/cloud_recognition.h"

#include <algorithm>
#include <typeinfo>

#include "engine/failure_boundary.h"
#include "engine/type_name.h"

void CloudRecognition::Awake() {
    auto& tracker = Service<platform::ArTracker>();
    initialized_listener_ = tracker.CloudInitialized().Add("CloudRecognition.OnCloudInitialized",
                                                           [this] { OnCloudInitialized(); });
    scanning_listener_ = tracker.CloudScanningChanged().Add(
        "CloudRecognition.OnStateChanged", [this](bool scanning) {
            EachHandler("OnStateChanged",
                        [scanning](ICloudRecoEventHandler& h) { h.OnStateChanged(scanning); });
        });
    result_listener_ = tracker.CloudResult().Add(
        "CloudRecognition.OnNewSearchResult", [this](const platform::CloudSearchResult& result) {
            EachHandler("OnNewSearchResult",
                        [&result](ICloudRecoEventHandler& h) { h.OnNewSearchResult(result); });
        });
}

void CloudRecognition::OnDestroy() {
    handlers_.clear();
}

void CloudRecognition::OnCloudInitialized() {
    auto& tracker = Service<platform::ArTracker>();
    EachHandler("OnInitialized",
                [&tracker](ICloudRecoEventHandler& h) { h.OnInitialized(tracker); });
    // Searching starts last, so the handlers have been offered the finder before the first search
    // begins.
    tracker.StartCloudRecognition();
}

template <class Call>
void CloudRecognition::EachHandler(const char* member, Call&& call) {
    // Loops over a copy, because a handler may register or unregister during its call, which would
    // invalidate iterators into handlers_. The lookup below skips handlers removed meanwhile: with
    // A, B and C registered, if A unregisters B, only A and C are called.
    const auto handlers = handlers_;
    for (ICloudRecoEventHandler* handler : handlers) {
        if (std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end())
            engine::Guarded(engine::TypeName(typeid(*handler)), member, [&] { call(*handler); });
    }
}

void CloudRecognition::RegisterEventHandler(ICloudRecoEventHandler& handler) {
    // A repeated registration is ignored, so a handler gets each event once.
    if (std::find(handlers_.begin(), handlers_.end(), &handler) == handlers_.end())
        handlers_.push_back(&handler);
}

void CloudRecognition::UnregisterEventHandler(ICloudRecoEventHandler& handler) {
    std::erase(handlers_, &handler);
}
