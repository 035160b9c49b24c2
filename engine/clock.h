#pragma once
// Where the runtime's time comes from. Nothing in the app reads the wall clock directly: the
// runtime always runs on a VirtualClock stepped by whole frames (exact to the frame). Tests and
// scenarios advance it by the seconds they script; the desktop window advances it by the wall
// time between its frames (app/desktop/desktop_app.cpp).

#include <cstdint>

namespace engine {

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since the clock was made.
    virtual double Now() const = 0;
};

// Time as a whole number of fixed steps: Now() == steps * step, so 18 steps of 1/60 s are
// exactly 0.3 s with no drift from adding floats. The runtime steps it once per frame.
class VirtualClock : public Clock {
  public:
    explicit VirtualClock(double step_seconds = 1.0 / 60.0) : step_(step_seconds) {}
    double Now() const override { return static_cast<double>(steps_) * step_; }
    void Step() { ++steps_; }
    double step() const { return step_; }
    std::int64_t steps() const { return steps_; }

  private:
    double step_;
    std::int64_t steps_ = 0;
};

}  // namespace engine
