#pragma once
// The location provider: the device's last latitude and longitude, 0 until a reading has been
// taken. Other controllers read them when they compose a request and never wait for a fix.
//
// An attempt (StartLocationService): 3 s after it begins the location service is started;
// while it reports initializing it is checked once a second, 20 times at most ("Timed out");
// a failed service writes "Unable to determine device location"; otherwise one reading is
// taken. The first attempt starts before the first frame, another on every focus change
// (attempts already running go on; the last to finish decides the values).
//
// Lives on a root scene object that survives scene changes. Touches the location service.

#include "engine/component.h"
#include "engine/ref.h"

class LocationHandler : public engine::Component {
  public:
    static engine::Ref<LocationHandler> Instance;

    float latitude = 0;
    float longitude = 0;

    // Activates the provider's object, keeps it across scene changes and starts an attempt.
    void StartingLocation();

  protected:
    void Awake() override;
    void Start() override;
    void OnApplicationFocus(bool focused) override;

  private:
    engine::Routine StartLocationService();
};
