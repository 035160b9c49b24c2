#pragma once
// Where the runtime's time comes from. Nothing in the app reads the wall clock directly:
// tests and scenarios run on a VirtualClock stepped by whole frames (exact to the frame),
// the desktop app on a RealClock.

#include <chrono>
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

// Monotonic wall time (steady clock) since construction.
class RealClock : public Clock {
  public:
    RealClock() : start_(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace engine
