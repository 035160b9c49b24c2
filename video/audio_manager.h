#pragma once
// Named sound effects. Placeholder until the audio manager lands: it records what is played.

#include <string>

#include "engine/component.h"

class AudioManager : public engine::Component {
  public:
    // Plays the first effect of exactly this name; nothing when none matches.
    void Play(std::string name);
};
