#pragma once
// The progress of a scene load or unload requested with LoadSceneAsync / UnloadSceneAsync.
// A Completion: a routine can `co_await runtime().scenes().LoadSceneAsync("notification",
// engine::LoadSceneMode::Additive);`. Done at the end of the frame in which the change was
// applied; Failed() when the scene name was unknown or not loaded (an error line says why).

#include <memory>

namespace engine {

class AsyncOperation {
  public:
    AsyncOperation() : state_(std::make_shared<State>()) {}

    bool IsDone() const { return state_->done; }
    bool Failed() const { return state_->failed; }
    float progress() const { return state_->done ? 1.0f : 0.0f; }

  private:
    friend class SceneManager;
    struct State {
        bool done = false;
        bool failed = false;
    };
    void Complete(bool failed) {
        state_->done = true;
        state_->failed = failed;
    }
    std::shared_ptr<State> state_;
};

}  // namespace engine
