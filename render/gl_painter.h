#pragma once
// GlPainter: the one shader program the drawing uses and the stream of triangles it feeds.
// Every draw is a list of triangles with a DrawStyle: a colour, optionally a texture (a picture,
// or a text's coverage), the chroma key (pixels near the key colour in colour or in hue become
// transparent), simple lighting for models, and rounded corners for interface rects.
//
// "_Range" is the largest RGB distance (0..sqrt 3) from the key colour that is keyed out;
// "_HueRange" the largest hue difference (0..0.5 of the colour wheel) keyed out when the
// pixel is clearly coloured (saturation and value above a third).
// A frame's draws are kept until Submit, which sends them in one buffer: a frame that draws
// exactly what the last submitted one drew (same triangles, styles, textures, none of them
// uploaded again) can be skipped whole by its caller (Fingerprint).
// Needs a current GLES 3 context from construction to destruction.

#include <cstdint>
#include <map>
#include <vector>

#include <glm/glm.hpp>

namespace render {

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 normal{0.0f, 0.0f, -1.0f};
    glm::vec2 local{0.0f};  // place inside an interface rect, from its centre (rounded corners)
};

enum class TextureUse { None, Picture, Coverage };

struct DrawStyle {
    glm::mat4 to_clip{1.0f};
    glm::mat3 normal_to_world{1.0f};
    glm::vec4 colour{1.0f};
    TextureUse texture_use = TextureUse::None;
    unsigned texture = 0;
    bool lit = false;
    bool chroma_key = false;
    glm::vec4 key_colour{0.0f, 1.0f, 0.0f, 1.0f};
    float key_range = 0.0f;
    float key_hue_range = 0.0f;
    glm::vec2 half_size{0.0f};  // of the rect, for rounded corners
    float corner_radius = 0.0f;
    bool depth_test = false;
    // The texture has no transparent pixels (camera and video frames): with an opaque colour
    // and nothing else that makes holes, the draw skips blending.
    bool opaque_picture = false;
};

class GlPainter {
  public:
    GlPainter();
    ~GlPainter();
    GlPainter(const GlPainter&) = delete;
    GlPainter& operator=(const GlPainter&) = delete;

    // Starts a frame that first clears colour and depth of the bound target.
    void BeginFrame(glm::vec4 clear_colour);
    // Adds triangles (three vertices each), drawn with alpha blending at Submit.
    void Draw(const std::vector<Vertex>& triangles, const DrawStyle& style);
    // What this frame draws so far, as a number: equal numbers, equal frames.
    std::uint64_t Fingerprint() const { return fingerprint_; }
    // Sends the frame's clear and draws to the bound target; Discard drops them.
    void Submit();
    void Discard();
    int DrawCalls() const { return static_cast<int>(commands_.size()); }

  private:
    struct Locations {
        int to_clip, normal_to_world, colour, texture, key_colour, key_range, key_hue_range,
            half_size, corner_radius;
    };
    struct Program {
        unsigned id = 0;
        Locations at{};
    };
    // The shader variant a style needs: texture use, chroma key, lighting, rounded corners,
    // blending, as bits.
    static int Variant(const DrawStyle& style);
    const Program& ProgramFor(int variant);

    struct Command {
        DrawStyle style;
        int first = 0;  // vertex
        int count = 0;
    };
    void Mix(const void* bytes, std::size_t size);
    void MixStyle(const DrawStyle& style);
    void Issue(const Command& command);

    std::map<int, Program> programs_;
    unsigned vertex_array_ = 0;
    unsigned vertex_buffer_ = 0;
    glm::vec4 clear_colour_{0.0f};
    std::vector<Vertex> vertices_;  // the frame's, every command's in order
    std::vector<Command> commands_;
    std::uint64_t fingerprint_ = 0;
};

}  // namespace render
