/*
 * Gives each configured sound its own audio source on waking, so Awake must have run before Play
 * can use one.
 */
#include "video/audio_manager.h"

void AudioManager::Awake() {
    for (Sound& sound : sounds) {
        auto& source = gameObject().AddComponent<AudioSource>();
        source.clip = sound.clip;
        source.volume = sound.volume;
        sound.source = source;
    }
}

void AudioManager::Play(std::string name) {
    for (Sound& sound : sounds) {
        if (sound.name == name) {
            sound.source->Play();
            return;
        }
    }
}
