#pragma once
// The scanner's marker pipeline. Placeholder until the app core lands: it keeps the fields the
// tracking handlers write and records the pipeline calls they make.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    void OnTrackingFound(std::string trackable);
    void OnTrackingDeviceDBFound(std::string trackable, bool value);
    void OnTrackingDeviceDBLost(std::string trackable, bool value);
    void OnTrackingLost();

    std::string assets_url;
    std::string assets_name;
    bool isCylinder = false;
    bool isCloudData = false;

  protected:
    void Awake() override;
};
