/*
 * Manages texture storage and the offscreen framebuffer, and copies drawn pixels back to memory. A
 * texture remembers the size of its last RGBA upload, which lets pictures of an unchanged size
 * reuse their storage. OffscreenTarget is bound before drawing; its Read binds it again and passes
 * the work to ReadBoundFramebuffer, which turns the rows over. Uploads and reads leave their own
 * object bound, so callers cannot count on an earlier binding.
 */
#include "render/gl_resources.h"

#include <stdexcept>
#include <string>

#include <GLES3/gl3.h>

namespace render {

GlTexture::GlTexture() {
    glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    // The default minifying filter expects mipmaps. None are uploaded, so without this line the
    // texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GlTexture::~GlTexture() {
    if (id_)
        glDeleteTextures(1, &id_);
}

// Frees the texture held so far, then takes over the other's and leaves it with name 0, which its
// destructor skips. The self-check keeps an object from deleting the name it is about to keep.
GlTexture& GlTexture::operator=(GlTexture&& other) noexcept {
    if (this != &other) {
        if (id_)
            glDeleteTextures(1, &id_);
        id_ = std::exchange(other.id_, 0u);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void GlTexture::Upload(const RgbaImage& image) {
    glBindTexture(GL_TEXTURE_2D, id_);
    // Pixel store settings belong to the context, not the texture, and UploadAlpha leaves the
    // alignment at 1, so each upload sets its own.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (image.width == width_ && image.height == height_) {
        // Same size as before (the next camera or video frame): refill, do not reallocate.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA,
                        GL_UNSIGNED_BYTE, image.pixels.data());
        return;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    width_ = image.width;
    height_ = image.height;
}

void GlTexture::UploadAlpha(int width, int height, const std::uint8_t* coverage) {
    glBindTexture(GL_TEXTURE_2D, id_);
    // Coverage rows are packed at one byte per pixel. With an alignment of 4, a row 5 pixels wide
    // would be read as 8 bytes and the text would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
    width_ = 0;  // not an RGBA picture: the next Upload allocates afresh
    height_ = 0;
}

OffscreenTarget::OffscreenTarget(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("picture size must be positive, not " + std::to_string(width) +
                                    "x" + std::to_string(height));
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glGenRenderbuffers(1, &depth_);
    // Renderbuffers are enough because the result is read back and never sampled as a texture.
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("the offscreen picture's framebuffer is incomplete");
}

OffscreenTarget::~OffscreenTarget() {
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &depth_);
}

void OffscreenTarget::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The viewport is not part of the framebuffer, so it is set along with it; otherwise drawing
    // would keep the previous target's size.
    glViewport(0, 0, width_, height_);
}

RgbaImage OffscreenTarget::Read() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return ReadBoundFramebuffer(width_, height_);
}

// GL returns the bottom row first, so rows are copied in reverse: with a height of 3, row 0 goes
// to 2, row 1 stays and row 2 goes to 0.
RgbaImage ReadBoundFramebuffer(int width, int height) {
    RgbaImage bottom_up(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.pixels.data());
    RgbaImage picture(width, height);
    const std::size_t row = static_cast<std::size_t>(width) * 4u;
    for (int y = 0; y < height; ++y) {
        const auto from = bottom_up.pixels.begin() +
                          static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row);
        std::copy(from, from + static_cast<std::ptrdiff_t>(row),
                  picture.pixels.begin() +
                      static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - y) * row));
    }
    return picture;
}

}  // namespace render
