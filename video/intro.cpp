#include "video/intro.h"

#include "engine/log.h"

void Intro::showIntroscreen() {
    engine::Log("Intro.showIntroscreen");
}
void Intro::hideIntroscreen() {
    engine::Log("Intro.hideIntroscreen");
}
void Intro::ResetFirstTime() {
    engine::Log("Intro.ResetFirstTime");
}
