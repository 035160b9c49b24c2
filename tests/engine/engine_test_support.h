#pragma once
// Small fixtures for the runtime's own tests: a component that writes each lifecycle call to
// a shared journal, and a completion the test finishes by hand.

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/runtime.h"

namespace engine::testing {

using Journal = std::vector<std::string>;

class Recorder : public Component {
  public:
    explicit Recorder(Journal& journal, std::string tag = "")
        : journal_(&journal), tag_(std::move(tag)) {}

    void Awake() override { Note("Awake"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Note(paused ? "Pause" : "Resume"); }
    void OnApplicationFocus(bool focused) override { Note(focused ? "Focus" : "Blur"); }

    void Note(const std::string& what) {
        journal_->push_back(tag_.empty() ? what : tag_ + "." + what);
    }

  private:
    Journal* journal_;
    std::string tag_;
};

struct FakeCompletion {
    bool done = false;
    bool IsDone() const { return done; }
};

inline int CountOf(const Journal& journal, const std::string& entry) {
    int n = 0;
    for (const auto& e : journal)
        n += e == entry ? 1 : 0;
    return n;
}

// The entries that contain `fragment`, in order.
inline Journal Matching(const Journal& journal, const std::string& fragment) {
    Journal out;
    for (const auto& e : journal) {
        if (e.find(fragment) != std::string::npos)
            out.push_back(e);
    }
    return out;
}

}  // namespace engine::testing
