#pragma once
// PlayIntro: plays the intro movie delivered with the app full screen when its scene starts,
// then hands over to the scanner ("Main"), whatever the movie player made of the file.
// Touches: the device (orientation, full-screen movie) and the scene manager.

#include <string>

#include "engine/component.h"
#include "engine/routine.h"

class PlayIntro : public engine::Component {
  public:
    std::string movie = "videoplayback.mp4";

  protected:
    void Start() override;

  private:
    engine::Routine streamVideo(std::string file);
};
