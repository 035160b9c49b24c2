#pragma once
// The simulated location service: the scenario sets what Start() leads to (a fix after some
// virtual seconds, a failure, a stopped service, or staying in initializing); reads follow the
// virtual clock. The scripted reading is the service's last reading once it has left
// initializing (whatever the outcome: a stopped service still reports what it last had).

#include <functional>

#include "platform/location.h"

namespace platform {

class SimLocation final : public Location {
  public:
    explicit SimLocation(std::function<double()> clock = nullptr) : clock_(std::move(clock)) {}

    // What a started service turns into, `after_seconds` after Start().
    void Script(LocationStatus outcome, LocationReading reading, double after_seconds) {
        outcome_ = outcome;
        reading_ = reading;
        after_seconds_ = after_seconds;
    }
    void Start() override {
        ++starts_;
        if (!started_)
            started_at_ = Now();
        started_ = true;
    }
    LocationStatus Status() const override {
        if (!started_)
            return LocationStatus::Stopped;
        if (Now() + 1e-9 < started_at_ + after_seconds_)
            return LocationStatus::Initializing;
        return outcome_;
    }
    LocationReading LastReading() const override {
        const LocationStatus status = Status();
        return status == LocationStatus::Initializing || !started_ ? LocationReading{} : reading_;
    }
    int Starts() const { return starts_; }

  private:
    double Now() const { return clock_ ? clock_() : 0.0; }

    std::function<double()> clock_;
    LocationStatus outcome_ = LocationStatus::Initializing;  // never gets a fix by default
    LocationReading reading_;
    double after_seconds_ = 0.0;
    double started_at_ = 0.0;
    bool started_ = false;
    int starts_ = 0;
};

}  // namespace platform
