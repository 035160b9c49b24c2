#pragma once
// TextureCache: the textures of one frame's pictures, by key ("camera", "video:<object>",
// "sprite:<name>", "text:<widget>"), kept across frames and uploaded again only when what they
// show changes (a new serial, a new text). Whatever a frame did not use is freed at its end,
// so the textures of destroyed or hidden objects do not pile up.

#include <cstdint>
#include <map>
#include <string>

#include "render/gl_resources.h"
#include "render/text_rasterizer.h"

namespace render {

class TextureCache {
  public:
    // The texture under `key` showing `image` at `serial`; uploads when the serial changed or
    // the key is new.
    unsigned Picture(const std::string& key, const RgbaImage& image, std::uint64_t serial);
    // The texture of a text box; draws and uploads it when the box changed. `inked` tells
    // whether the text drew any pixel.
    unsigned Text(const std::string& key, const TextBox& box, TextRasterizer& rasterizer,
                  bool* inked = nullptr);
    // Frees what the frame did not use; starts the next frame's count.
    void EndFrame();

    int UploadsThisFrame() const { return uploads_; }
    int TextUploadsThisFrame() const { return text_uploads_; }
    std::size_t Alive() const { return entries_.size(); }

  private:
    struct Entry {
        GlTexture texture;
        std::uint64_t serial = 0;
        TextBox box{};
        bool inked = false;
        bool used = false;
    };
    std::map<std::string, Entry, std::less<>> entries_;
    int uploads_ = 0;
    int text_uploads_ = 0;
};

}  // namespace render
