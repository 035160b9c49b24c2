#pragma once
// The scanner's controller, as far as markerless mode reaches into it: the current marker's
// record. Placeholder with only the members markerless mode uses, until the scanner's
// controller lands.

#include <memory>

#include "core/records.h"
#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();

  protected:
    void Awake() override;
};
