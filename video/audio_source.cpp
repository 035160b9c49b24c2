/*
 * Hands the clip and its volume to the platform's audio service.
 */
#include "video/audio_source.h"

#include "platform/audio.h"

void AudioSource::Play() {
    Service<platform::Audio>().Play(clip, volume);
}
