#pragma once
// What a cloud-recognition event handler implements; CloudRecognition (the component on the
// "CloudRecognition" object) calls these on the main thread. The finder handed over in
// OnInitialized is the tracker itself: it starts, stops and clears recognition and tracks a
// result on the template target.

#include <string>

#include "platform/ar_tracker.h"

using CloudTargetFinder = platform::ArTracker;

class ICloudRecoEventHandler {
  public:
    virtual void OnInitialized(CloudTargetFinder& targetFinder) = 0;
    virtual void OnInitError(const std::string& initError) = 0;
    virtual void OnUpdateError(const std::string& updateError) = 0;
    virtual void OnStateChanged(bool scanning) = 0;
    virtual void OnNewSearchResult(const platform::CloudSearchResult& targetSearchResult) = 0;

  protected:
    ~ICloudRecoEventHandler() = default;
};
