#pragma once
// SpriteLibrary: the pictures behind Image sprite names, made once and kept:
// - a picture file on disk (a path, or a file:// URL: what a real image loader hands over);
// - "SocialButtons/icon-<platform>": a round icon in the platform's colour with its initial;
// - "Loading/spinner": the loading indicator's white ring, open on one side (tinted by its Image);
// - any other name (a picture the scripted image loader "loaded" from a URL): a calm generated
//   picture whose colours follow the name (its path, for a URL), so a catalogue shows distinct
//   thumbnails, the same in every run.
// Not for: the camera or video frames (they change every frame, see scene_inputs.h).

#include <map>
#include <string>
#include <string_view>

#include "render/rgba_image.h"

namespace render {

class TextRasterizer;

class SpriteLibrary {
  public:
    // The picture for `name`; never null, stays valid while the library lives.
    const RgbaImage* Find(std::string_view name);
    // Puts a picture under a name (replacing a made one).
    void Add(std::string name, RgbaImage picture) {
        pictures_[std::move(name)] = std::move(picture);
    }

  private:
    RgbaImage Make(std::string_view name);
    std::map<std::string, RgbaImage, std::less<>> pictures_;
};

}  // namespace render
