#pragma once
// The frame's view of time, read by controllers (runtime().time()). Set by the runtime at the
// start of each frame; constant during the frame. Before the first frame: Now() == 0,
// DeltaTime() == 0, FrameCount() == 0. Frame n (counting from 1) on the virtual clock has
// Now() == n * step.

#include <cstdint>

namespace engine {

class Time {
  public:
    double Now() const { return now_; }
    float DeltaTime() const { return delta_; }
    std::int64_t FrameCount() const { return frame_; }

  private:
    friend class Runtime;
    double now_ = 0.0;
    float delta_ = 0.0f;
    std::int64_t frame_ = 0;
};

}  // namespace engine
