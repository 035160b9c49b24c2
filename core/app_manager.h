#pragma once
// The scanner's central controller. Placeholder until the app core lands: it records the calls
// the account panels make.

#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    // Puts the scanner back into its scanning look and unloads any content.
    void ShowScanningAnimation();

  protected:
    void Awake() override;
};
