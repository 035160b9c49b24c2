#pragma once
// The location provider: the last latitude and longitude, 0 until there is a fix.
// Placeholder until the device services land.

#include "engine/component.h"
#include "engine/ref.h"

class LocationHandler : public engine::Component {
  public:
    static engine::Ref<LocationHandler> Instance;

    float latitude = 0;
    float longitude = 0;

  protected:
    void Awake() override;
};
