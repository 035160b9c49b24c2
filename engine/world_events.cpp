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

void WorldEvents::Remove(int id) {
    RemoveFrom(active_, id);
    RemoveFrom(text_, id);
    RemoveFrom(trigger_, id);
    RemoveFrom(loaded_, id);
    RemoveFrom(unloaded_, id);
    RemoveFrom(destroyed_, id);
}

}  // namespace engine
