#pragma once
// AudioSource: plays one clip at a volume through the phone's sound service. Made by the
// AudioManager for each of its sounds.

#include <string>

#include "engine/component.h"

class AudioSource : public engine::Component {
  public:
    void Play();

    std::string clip;
    float volume = 1;
};
