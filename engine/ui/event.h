#pragma once
// Event<Args...>: the listener list of a widget (Button::onClick, Toggle::onValueChanged, ...).
// Invoke calls each listener inside the failure boundary: a listener that throws writes one
// error line ("Exception in btnClose.onClick: <what>") and the next listener still runs.
// Listeners added or removed during an Invoke take effect from the next Invoke.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/failure_boundary.h"

namespace engine::ui {

template <class... Args>
class Event {
  public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        listeners_.emplace_back(next_id_, std::move(listener));
        return next_id_++;
    }
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    std::size_t ListenerCount() const { return listeners_.size(); }

    // `object` and `member` name the event in error lines.
    void Invoke(std::string_view object, std::string_view member, Args... args) const {
        const auto listeners = listeners_;
        for (const auto& entry : listeners) {
            const Listener& listener = entry.second;
            Guarded(object, member, [&] { listener(args...); });
        }
    }

  private:
    int next_id_ = 1;
    std::vector<std::pair<int, Listener>> listeners_;
};

}  // namespace engine::ui
