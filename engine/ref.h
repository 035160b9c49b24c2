#pragma once
// Ref<T>: a scene reference that can die, for a GameObject or any Component type.
// Controllers keep their scene references as Refs; the scene builder assigns them.
//
//   engine::Ref<engine::ui::Text> txtTitle;          // never assigned: using it throws
//   txtTitle = title_object.AddComponent<engine::ui::Text>();
//   txtTitle->SetText("Attention");                  // throws MissingReference once destroyed
//   if (txtTitle) ...                                // false when null or destroyed
//
// A Ref stays alive through the rest of the frame in which Destroy was called (the object
// really goes at the end of that frame). Using a dead Ref throws engine::MissingReference,
// which the runtime's failure boundary turns into one error line and the end of the step.
// Not for: owning. A Ref never keeps its object alive.

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/object.h"
#include "engine/type_name.h"

namespace engine {

class MissingReference : public std::runtime_error {
  public:
    enum class Kind { NeverAssigned, Destroyed };
    MissingReference(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

template <class T>
class Ref {
    static_assert(std::is_base_of_v<Object, T>, "Ref<T> needs a GameObject or Component type");

  public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT: reads as "no reference"
    Ref(T& target) : target_(&target), lifetime_(target.lifetime()) {}  // NOLINT: implicit
    // Ref<Base> from Ref<Derived>.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other)  // NOLINT: implicit like a pointer upcast
        : target_(other.TryGet()), lifetime_(other.lifetime_token()) {
        if (!other.WasAssigned())
            target_ = nullptr;
    }

    // False for a Ref never assigned and for one whose object has been destroyed.
    bool IsAlive() const { return lifetime_ && lifetime_->alive; }
    explicit operator bool() const { return IsAlive(); }

    // The object, or a MissingReference naming the type and the object.
    T* get() const {
        if (!lifetime_) {
            throw MissingReference(
                MissingReference::Kind::NeverAssigned,
                "MissingReference: a Ref<" + TypeName<T>() + "> was used but never assigned");
        }
        if (!lifetime_->alive) {
            throw MissingReference(MissingReference::Kind::Destroyed,
                                   "MissingReference: the " + TypeName<T>() + " of '" +
                                       lifetime_->name +
                                       "' has been destroyed but is still being accessed");
        }
        return target_;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

    // The object, or nullptr when never assigned or destroyed. Never throws.
    T* TryGet() const { return IsAlive() ? target_ : nullptr; }
    bool WasAssigned() const { return lifetime_ != nullptr; }
    void Reset() {
        target_ = nullptr;
        lifetime_.reset();
    }
    const std::shared_ptr<Lifetime>& lifetime_token() const { return lifetime_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.lifetime_ == b.lifetime_; }
    friend bool operator==(const Ref& a, const T* b) { return a.TryGet() == b; }

  private:
    T* target_ = nullptr;
    std::shared_ptr<Lifetime> lifetime_;
};

}  // namespace engine
