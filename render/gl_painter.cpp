/*
 * Records a frame's triangles with their styles, then draws them through OpenGL ES 3. BeginFrame
 * empties the lists and restarts the fingerprint; each Draw appends vertices and a command and
 * mixes both into the fingerprint; then Submit uploads and draws everything, or Discard drops it.
 * Equal recordings give equal fingerprints, known before anything is sent to GL. A command's style
 * selects a shader variant, built at its first use and kept. Construction, Submit and destruction
 * need the GL context current.
 */
#include "render/gl_painter.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include <GLES3/gl3.h>
#include <glm/gtc/type_ptr.hpp>

namespace render {
namespace {

// Shared by all variants; only the fragment stage is compiled per feature. aLocal is measured from
// the rectangle's centre, which the rounded-corner test relies on.
constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec3 aNormal;
layout(location = 3) in vec2 aLocal;
uniform mat4 uToClip;
uniform mat3 uNormalToWorld;
out vec2 vUv;
out vec3 vNormal;
out vec2 vLocal;
void main() {
    vUv = aUv;
    vNormal = uNormalToWorld * aNormal;
    vLocal = aLocal;
    gl_Position = uToClip * vec4(aPosition, 1.0);
}
)";

// The features are compiled in per variant (see Variant): the software rasteriser pays for
// every instruction of a shader on every pixel, whether a uniform switches it off or not.
constexpr const char* kFragmentShader = R"(
precision highp float;
in vec2 vUv;
in vec3 vNormal;
in vec2 vLocal;
uniform vec4 uColour;
uniform sampler2D uTexture;
uniform vec4 uKeyColour;
uniform float uKeyRange;
uniform float uKeyHueRange;
uniform vec2 uHalfSize;
uniform float uCornerRadius;
out vec4 fragColour;

vec3 Hsv(vec3 c) {
    float high = max(c.r, max(c.g, c.b));
    float low = min(c.r, min(c.g, c.b));
    float span = high - low;
    float hue = 0.0;
    if (span > 0.0) {
        if (high == c.r) hue = mod((c.g - c.b) / span, 6.0);
        else if (high == c.g) hue = (c.b - c.r) / span + 2.0;
        else hue = (c.r - c.g) / span + 4.0;
    }
    return vec3(hue / 6.0, high > 0.0 ? span / high : 0.0, high);
}

void main() {
#if PLAIN
    fragColour = texture(uTexture, vUv);
    return;
#endif
    vec4 colour = uColour;
#if TEXTURE_USE == 1
    colour *= texture(uTexture, vUv);
#elif TEXTURE_USE == 2
    colour.a *= texture(uTexture, vUv).r;
#endif
#if CHROMA_KEY
    float distanceToKey = distance(colour.rgb, uKeyColour.rgb);
    vec3 pixel = Hsv(colour.rgb);
    vec3 key = Hsv(uKeyColour.rgb);
    float hueDistance = abs(pixel.x - key.x);
    hueDistance = min(hueDistance, 1.0 - hueDistance);
    bool keyed = distanceToKey <= uKeyRange ||
        (hueDistance <= uKeyHueRange && pixel.y > 0.34 && pixel.z > 0.34 && key.y > 0.34);
    if (keyed) colour.a = 0.0;
#endif
#if LIT
    vec3 light = normalize(vec3(0.35, 0.8, -0.5));
    colour.rgb *= 0.45 + 0.55 * abs(dot(normalize(vNormal), light));
#endif
#if ROUNDED
    vec2 q = abs(vLocal) - (uHalfSize - vec2(uCornerRadius));
    float outside = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - uCornerRadius;
    float edge = max(fwidth(outside), 1e-4);
    colour.a *= clamp(0.5 - outside / edge, 0.0, 1.0);
#endif
#if BLENDED
    if (colour.a <= 0.002) discard;
#endif
    fragColour = colour;
}
)";

// The caller owns the returned shader. A failure throws with the driver's log, cut to 1023
// characters.
unsigned Compile(unsigned kind, const std::string& source) {
    const unsigned shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        throw std::runtime_error(std::string("shader does not compile: ") + log);
    }
    return shader;
}

// With a buffer bound, glVertexAttribPointer takes a byte offset into it, passed in the form of a
// pointer.
const void* Offset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

}  // namespace

// Packs a style into the key of its program: texture use in bits 0 and 1, then 4 chroma key, 8
// lit, 16 rounded, 32 blended, 64 plain. ProgramFor and Issue decode the same bits, so they must
// change together, and texture use must stay within 0 to 3.
int GlPainter::Variant(const DrawStyle& style) {
    const bool opaque_texture = style.texture_use == TextureUse::None ||
                                (style.texture_use == TextureUse::Picture && style.opaque_picture);
    // Whatever can bring alpha below one rules out the opaque path, which neither blends nor
    // discards.
    const bool opaque = !style.chroma_key && style.corner_radius <= 0.0f &&
                        style.colour.a >= 1.0f && opaque_texture;
    // An opaque picture shown as it is (the camera picture, a video): the texture alone, the
    // shader the software rasteriser fills fastest.
    const bool plain = opaque && style.texture_use == TextureUse::Picture && !style.lit &&
                       style.colour == glm::vec4(1.0f);
    // The plain shader returns the texel without reading uColour, which is why plain asks for
    // exactly white.
    return static_cast<int>(style.texture_use) | (style.chroma_key ? 4 : 0) | (style.lit ? 8 : 0) |
           (style.corner_radius > 0.0f ? 16 : 0) | (opaque ? 0 : 32) | (plain ? 64 : 0);
}

const GlPainter::Program& GlPainter::ProgramFor(int variant) {
    auto found = programs_.find(variant);
    if (found != programs_.end())
        return found->second;
    // A version line has to come first in a shader, so it starts this text and kFragmentShader has
    // none. Variant 50 is 2 + 16 + 32, giving TEXTURE_USE 2, ROUNDED 1, BLENDED 1 and 0 for the
    // rest.
    const std::string defines = "#version 300 es\n#define TEXTURE_USE " +
                                std::to_string(variant & 3) + "\n#define CHROMA_KEY " +
                                std::to_string((variant >> 2) & 1) + "\n#define LIT " +
                                std::to_string((variant >> 3) & 1) + "\n#define ROUNDED " +
                                std::to_string((variant >> 4) & 1) + "\n#define BLENDED " +
                                std::to_string((variant >> 5) & 1) + "\n#define PLAIN " +
                                std::to_string((variant >> 6) & 1) + "\n";
    const unsigned vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const unsigned fragment = Compile(GL_FRAGMENT_SHADER, defines + kFragmentShader);
    Program program;
    program.id = glCreateProgram();
    glAttachShader(program.id, vertex);
    glAttachShader(program.id, fragment);
    glLinkProgram(program.id);
    // While attached, the shaders are only marked for deletion; they go when the program is
    // deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program.id, GL_LINK_STATUS, &ok);
    if (!ok)
        throw std::runtime_error("shader program does not link");
    const auto at = [&program](const char* name) { return glGetUniformLocation(program.id, name); };
    // Filled by position, so the order must match the fields of Locations. A uniform that a
    // variant compiles out gets -1, which GL silently ignores, so Issue can set them all without
    // asking.
    program.at = {at("uToClip"),      at("uNormalToWorld"), at("uColour"),
                  at("uTexture"),     at("uKeyColour"),     at("uKeyRange"),
                  at("uKeyHueRange"), at("uHalfSize"),      at("uCornerRadius")};
    return programs_.emplace(variant, program).first->second;
}

GlPainter::GlPainter() {
    glGenVertexArrays(1, &vertex_array_);
    glGenBuffers(1, &vertex_buffer_);
    glBindVertexArray(vertex_array_);
    // Each glVertexAttribPointer call stores the buffer bound at that moment in the vertex array,
    // so this bind must come before them. The attribute numbers match the locations in
    // kVertexShader.
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    constexpr auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(Vertex, local)));
}

GlPainter::~GlPainter() {
    glDeleteBuffers(1, &vertex_buffer_);
    glDeleteVertexArrays(1, &vertex_array_);
    for (const auto& [variant, program] : programs_)
        glDeleteProgram(program.id);
}

namespace {
constexpr std::uint64_t kFingerprintStart = 14695981039346656037ull;  // FNV-1a's offset basis
// Draw hashes whole vertices; padding bytes could make equal vertices hash differently.
static_assert(sizeof(Vertex) == 10 * sizeof(float), "a vertex's bytes are its floats");
}  // namespace

// Runs FNV-1a on from the current value, wrapping at 64 bits, so the same draws in another order
// give another fingerprint.
void GlPainter::Mix(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::uint64_t h = fingerprint_;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    fingerprint_ = h;
}

// Field by field: the struct's padding holds nothing that means anything.
void GlPainter::MixStyle(const DrawStyle& style) {
    // All style fields that Issue and Variant read are mixed in. A new one must be added here too,
    // or frames differing only in it would look equal.
    Mix(glm::value_ptr(style.to_clip), sizeof(float) * 16);
    Mix(glm::value_ptr(style.normal_to_world), sizeof(float) * 9);
    Mix(glm::value_ptr(style.colour), sizeof(float) * 4);
    Mix(glm::value_ptr(style.key_colour), sizeof(float) * 4);
    Mix(glm::value_ptr(style.half_size), sizeof(float) * 2);
    const float scalars[] = {style.key_range, style.key_hue_range, style.corner_radius};
    Mix(scalars, sizeof scalars);
    // The texture counts by its GL name: new pixels uploaded into the same texture leave the
    // fingerprint unchanged.
    const unsigned flags[] = {static_cast<unsigned>(style.texture_use),
                              style.texture,
                              unsigned{style.lit},
                              unsigned{style.chroma_key},
                              unsigned{style.depth_test},
                              unsigned{style.opaque_picture}};
    Mix(flags, sizeof flags);
}

void GlPainter::BeginFrame(glm::vec4 clear_colour) {
    clear_colour_ = clear_colour;
    vertices_.clear();
    commands_.clear();
    fingerprint_ = kFingerprintStart;
    Mix(glm::value_ptr(clear_colour), sizeof(float) * 4);
}

void GlPainter::Draw(const std::vector<Vertex>& triangles, const DrawStyle& style) {
    if (triangles.empty())
        return;
    // Must come before the insert, while the size is still the first new index: after draws of 6
    // and 3 vertices the next command starts at 9. Indices also stay right when the vector moves
    // as it grows.
    commands_.push_back(
        {style, static_cast<int>(vertices_.size()), static_cast<int>(triangles.size())});
    vertices_.insert(vertices_.end(), triangles.begin(), triangles.end());
    // Vertex is floats only, packed: its bytes are its values.
    Mix(triangles.data(), triangles.size() * sizeof(Vertex));
    MixStyle(style);
}

// Leaves fingerprint_ alone, so it still describes the last recording until the next BeginFrame.
void GlPainter::Discard() {
    vertices_.clear();
    commands_.clear();
}

void GlPainter::Submit() {
    glClearColor(clear_colour_.r, clear_colour_.g, clear_colour_.b, clear_colour_.a);
    // glClear obeys the depth mask; with writing off, the old depths would stay.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!commands_.empty()) {
        glBindVertexArray(vertex_array_);
        glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
        // Giving the buffer a new store each frame lets the driver avoid waiting for draws that
        // still read the old one.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                     vertices_.data(), GL_STREAM_DRAW);
        // Commands run in recording order, which blended draws depend on: what lies behind must be
        // drawn earlier.
        for (const Command& command : commands_)
            Issue(command);
    }
    Discard();
}

// Blending and the depth test are set explicitly either way, so a command inherits neither from
// the one before.
void GlPainter::Issue(const Command& command) {
    const DrawStyle& style = command.style;
    const int variant = Variant(style);
    const Program& program = ProgramFor(variant);
    const Locations& at = program.at;
    glUseProgram(program.id);
    glUniformMatrix4fv(at.to_clip, 1, GL_FALSE, glm::value_ptr(style.to_clip));
    glUniformMatrix3fv(at.normal_to_world, 1, GL_FALSE, glm::value_ptr(style.normal_to_world));
    glUniform4fv(at.colour, 1, glm::value_ptr(style.colour));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, style.texture_use == TextureUse::None ? 0u : style.texture);
    glUniform1i(at.texture, 0);
    glUniform4fv(at.key_colour, 1, glm::value_ptr(style.key_colour));
    // Either test removes a pixel: colour distance within key_range, or hue distance within
    // key_hue_range. The hue test also wants enough saturation and brightness, as the hue of a
    // grey says little. Hue wraps at 1, so 0.95 and 0.05 are 0.1 apart.
    glUniform1f(at.key_range, style.key_range);
    glUniform1f(at.key_hue_range, style.key_hue_range);
    glUniform2fv(at.half_size, 1, glm::value_ptr(style.half_size));
    // With half size (50, 20), radius 10 and an edge one unit wide, the corner point (50, 20) lies
    // 14.14 - 10 = 4.14 outside and vanishes, while (50, 0) lies on the edge and keeps half its
    // alpha.
    glUniform1f(at.corner_radius, style.corner_radius);
    if (variant & 32) {
        glEnable(GL_BLEND);
        // Alpha uses GL_ONE for the source so that covering never thins the target: 0.5 over 1
        // gives 0.5 + 0.5 = 1, where GL_SRC_ALPHA would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    // Triangles show from both sides whatever their winding, and the lit shader takes the absolute
    // dot product to match.
    glDisable(GL_CULL_FACE);
    if (style.depth_test) {
        glEnable(GL_DEPTH_TEST);
        // Equal depth passes, so a later draw in the same plane shows over an earlier one.
        glDepthFunc(GL_LEQUAL);
    } else {
        // With the test off GL writes no depth either, so these draws do not hide later tested
        // ones.
        glDisable(GL_DEPTH_TEST);
    }
    glDrawArrays(GL_TRIANGLES, command.first, command.count);
}

}  // namespace render
