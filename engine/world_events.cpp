/*
 * Takes a listener out of the hub's lists when its Subscription ends.
 */
#include "engine/world_events.h"

#include <algorithm>

namespace engine {
namespace {

template <class List>
void RemoveFrom(List& list, int id) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [id](const auto& entry) { return entry.first == id; }),
               list.end());
}

}  // namespace

// One counter numbers the listeners of all six lists, so an id matches in at most one.
void WorldEvents::Lists::Remove(int id) {
    RemoveFrom(active, id);
    RemoveFrom(text, id);
    RemoveFrom(trigger, id);
    RemoveFrom(loaded, id);
    RemoveFrom(unloaded, id);
    RemoveFrom(destroyed, id);
}

}  // namespace engine
