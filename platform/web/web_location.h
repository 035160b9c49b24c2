#pragma once
// The device's location in a browser: navigator.geolocation, watched from the first Start()
// on (the browser asks the reader then). Initializing until the first fix (Running, with that
// reading, and each later one) or until the browser gives none: the reader refused, there is no
// location service, or the page is not secure (Failed). A failure after a fix keeps the last
// reading and Running. Main thread only; one location service a page.

#include "platform/location.h"

namespace platform {

class WebLocation final : public Location {
  public:
    WebLocation();
    ~WebLocation() override;
    WebLocation(const WebLocation&) = delete;
    WebLocation& operator=(const WebLocation&) = delete;

    void Start() override;
    LocationStatus Status() const override { return status_; }
    LocationReading LastReading() const override { return reading_; }

    // The page's side.
    void Fixed(double latitude, double longitude);
    void Failed(int code);

  private:
    LocationStatus status_ = LocationStatus::Stopped;
    LocationReading reading_;
};

}  // namespace platform
