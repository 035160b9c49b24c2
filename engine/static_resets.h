#pragma once
// Process-wide values that a run of the app changes (the Constant values, the ground plane's
// flags, the touch and update-check memories, the log's secrets) put themselves back through
// one call. Each registers its own reset in its own .cpp, beside its definition:
//
//   const engine::StaticReset kResetTouchCount([] { TouchHandler::lastTouchCount = 0; });
//
// ResetStatics runs every registered reset, in the order registered. An app world calls it
// when it is made and when it ends, so every run in one process starts from the same state.

namespace engine {

class StaticReset {
  public:
    explicit StaticReset(void (*reset)());
};

void ResetStatics();

}  // namespace engine
