#pragma once
// Arms and offers a marker's lead action (call-in or opt-in form).
// Placeholder until lead capture lands: it records the calls.

#include <string>

#include "core/records.h"
#include "engine/component.h"
#include "engine/ref.h"

class CallInOptInController : public engine::Component {
  public:
    static engine::Ref<CallInOptInController> Instance;

    // The scanner handed a marker's content to its controllers.
    void SetMarkerInfo(MarkerInfoRef info);
    // The markerless view closed its model.
    void SetMarkerInfoMarkerLess(MarkerInfoRef info);
    // The marker's content was closed or lost.
    void OnTrackerLost();
    // The alert pop-up with the given texts.
    void OpenAlert(std::string title, std::string msg);
    // Closes the unsupported-device alert of markerless mode.
    void BtnOk_Alert_NoGroundPlan();

  protected:
    void Awake() override;
};
