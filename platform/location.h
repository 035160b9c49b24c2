#pragma once
// The device's location service: started once, then polled for its status and last reading.

namespace platform {

enum class LocationStatus { Stopped, Initializing, Running, Failed };

struct LocationReading {
    float latitude = 0.0f;
    float longitude = 0.0f;
};

class Location {
  public:
    virtual ~Location() = default;
    virtual void Start() = 0;
    virtual LocationStatus Status() const = 0;
    virtual LocationReading LastReading() const = 0;
};

}  // namespace platform
