#include "video/audio_manager.h"

#include "engine/log.h"

void AudioManager::Play(std::string name) {
    engine::Log("AudioManager.Play " + name);
}
