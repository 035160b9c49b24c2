#pragma once
// Touches gathered between two frames, spread over successive frames so a controller sees each
// of a finger's phases once: a finger's second phase in one poll goes to the next frame (a
// press and its release still make a Began frame and an Ended one), and its moves in a row are
// merged into the last. Shared by the window's mouse fingers and the page's real ones.

#include <deque>
#include <vector>

#include "engine/input.h"

namespace app {

// Appends `poll`'s touches to `pending` (one entry per later frame), then feeds the first
// pending entry to `input`.
void FeedInFrames(const std::vector<engine::Touch>& poll,
                  std::deque<std::vector<engine::Touch>>& pending, engine::Input& input);

}  // namespace app
