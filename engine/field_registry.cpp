#include "engine/field_registry.h"

namespace engine {

void FieldRegistry::Declare(std::string name, std::shared_ptr<Lifetime> owner, Reader read) {
    // Dropping the dead now and then keeps the cost of many short-lived cells linear.
    if (++declared_since_drop_ > declarations_.size() / 2 + 64)
        DropDead();
    declarations_.emplace(std::move(name), Declaration{std::move(owner), std::move(read)});
}

std::optional<FieldReading> FieldRegistry::Read(std::string_view name) const {
    auto [first, last] = declarations_.equal_range(name);
    if (first == last)
        return std::nullopt;
    for (auto it = last; it != first;) {
        --it;
        if (!it->second.owner->alive)
            continue;
        return it->second.read();
    }
    return FieldReading{FieldState::OwnerGone, nullptr};
}

std::vector<std::string> FieldRegistry::Names() const {
    std::vector<std::string> names;
    for (const auto& [name, declaration] : declarations_) {
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    return names;
}

void FieldRegistry::DropDead() {
    declared_since_drop_ = 0;
    // The last declaration of a name stays even when dead: it still tells "owner gone".
    for (auto it = declarations_.begin(); it != declarations_.end();) {
        auto next = std::next(it);
        const bool last_of_name = next == declarations_.end() || next->first != it->first;
        if (!it->second.owner->alive && !last_of_name)
            it = declarations_.erase(it);
        else
            it = next;
    }
}

}  // namespace engine
