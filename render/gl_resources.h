#pragma once
// Owning handles for the few GL objects the drawing keeps (deleted with their owner; moved,
// never copied), and the offscreen picture a frame is drawn into and read back from.
// All of them need the same current context for their whole life.

#include <cstdint>
#include <utility>

#include "render/rgba_image.h"

namespace render {

// One texture name; Upload replaces its picture (RGBA, linear filter, clamped edges).
class GlTexture {
  public:
    GlTexture();
    ~GlTexture();
    GlTexture(GlTexture&& other) noexcept
        : id_(std::exchange(other.id_, 0u)),
          width_(std::exchange(other.width_, 0)),
          height_(std::exchange(other.height_, 0)) {}
    GlTexture& operator=(GlTexture&& other) noexcept;
    GlTexture(const GlTexture&) = delete;
    GlTexture& operator=(const GlTexture&) = delete;

    void Upload(const RgbaImage& image);
    // Eight-bit coverage (text): sampled as red.
    void UploadAlpha(int width, int height, const std::uint8_t* coverage);
    unsigned id() const { return id_; }

  private:
    unsigned id_ = 0;
    int width_ = 0;  // of the RGBA picture held, 0 when none
    int height_ = 0;
};

// A colour + depth framebuffer of a fixed size; Bind makes it the target of drawing.
class OffscreenTarget {
  public:
    OffscreenTarget(int width, int height);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    void Bind() const;
    // The drawn picture, rows from the top.
    RgbaImage Read() const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
    unsigned framebuffer_ = 0;
    unsigned colour_ = 0;
    unsigned depth_ = 0;
};

// The picture in the bound framebuffer (an OffscreenTarget's, or a window's default one with
// framebuffer 0 bound), `width` x `height` from its lower-left corner, rows from the top.
RgbaImage ReadBoundFramebuffer(int width, int height);

}  // namespace render
