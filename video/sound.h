#pragma once
// Sound: one named sound effect of the AudioManager ("StartScan"), set up in the scene.

#include <string>

#include "engine/ref.h"
#include "video/audio_source.h"

struct Sound {
    std::string name;                 // what Play is called with
    std::string clip;                 // the sound's clip
    float volume = 1;                 // 0 to 1
    engine::Ref<AudioSource> source;  // made for this entry when the manager is created
};
