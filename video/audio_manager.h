#pragma once
// AudioManager: the scanner's named sound effects. The only one played is "StartScan", each
// time scanning resumes (after the intro, when an in-app browser closes). Found by its type
// (FindObjectOfType) wherever it is needed. Touches only its own object's audio sources.

#include <string>
#include <vector>

#include "engine/component.h"
#include "video/sound.h"

class AudioManager : public engine::Component {
  public:
    // Plays the first effect of exactly this name (case counts); nothing when none matches.
    void Play(std::string name);

    std::vector<Sound> sounds;

  protected:
    // Gives each sound an audio source on this object, with its clip and volume.
    void Awake() override;
};
