#include "engine/static_resets.h"

#include <vector>

namespace engine {
namespace {

// Made on first use: registrations run during static initialisation, in any order of files.
std::vector<void (*)()>& Resets() {
    static std::vector<void (*)()> resets;
    return resets;
}

}  // namespace

StaticReset::StaticReset(void (*reset)()) {
    Resets().push_back(reset);
}

void ResetStatics() {
    for (auto* reset : Resets())
        reset();
}

}  // namespace engine
