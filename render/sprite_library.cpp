/*
 * Supplies a picture for any sprite name, so drawing never lacks one. Find keeps a cache by name
 * and calls Make on a miss, which tries a platform icon, the spinner, a readable file and finally
 * a generated thumbnail. Generated colours come from a hash of the name, so they repeat from run
 * to run.
 */
#include "render/sprite_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "render/text_rasterizer.h"

namespace render {
namespace {

constexpr std::string_view kIconPrefix = "SocialButtons/icon-";
constexpr std::string_view kSpinner = "Loading/spinner";
constexpr int kIconSide = 128;
constexpr int kThumbnailSide = 192;

struct Brand {
    std::string_view platform;
    glm::u8vec4 colour;
    std::string_view mark;
};
constexpr Brand kBrands[] = {
    {"facebook", {59, 89, 152, 255}, "f"},   {"twitter", {29, 161, 242, 255}, "t"},
    {"instagram", {214, 41, 118, 255}, "I"}, {"youtube", {230, 33, 23, 255}, "\u25B6"},
    {"linkedin", {0, 119, 181, 255}, "in"},  {"whatsapp", {37, 211, 102, 255}, "W"},
    {"web", {90, 100, 120, 255}, "www"},     {"website", {90, 100, 120, 255}, "www"},
    {"call", {46, 160, 67, 255}, "\u260E"},  {"phone", {46, 160, 67, 255}, "\u260E"},
    {"mail", {220, 120, 30, 255}, "@"},      {"email", {220, 120, 30, 255}, "@"},
};

// FNV-1a in 32 bits, relying on unsigned wrap-around. Unlike std::hash its result does not depend
// on the standard library, which keeps the generated colours the same everywhere.
std::uint32_t Hash(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// HSV to RGB with all inputs from 0 to 1. Hue 0.5 at full saturation and value gives h = 3, c = 1
// and x = 1, hence cyan (0, 255, 255).
glm::u8vec4 HueColour(float hue, float saturation, float value) {
    const float h = hue * 6.0f;
    const float c = value * saturation;
    const float x = c * (1.0f - std::fabs(std::fmod(h, 2.0f) - 1.0f));
    glm::vec3 rgb = h < 1   ? glm::vec3(c, x, 0)
                    : h < 2 ? glm::vec3(x, c, 0)
                    : h < 3 ? glm::vec3(0, c, x)
                    : h < 4 ? glm::vec3(0, x, c)
                    : h < 5 ? glm::vec3(x, 0, c)
                            : glm::vec3(c, 0, x);
    rgb += glm::vec3(value - c);
    return {static_cast<std::uint8_t>(rgb.r * 255.0f), static_cast<std::uint8_t>(rgb.g * 255.0f),
            static_cast<std::uint8_t>(rgb.b * 255.0f), 255};
}

RgbaImage Icon(std::string_view platform) {
    // A hashed colour and the capital first letter stand in for platforms outside the table; an
    // exact, case-sensitive match below replaces both.
    glm::u8vec4 colour = HueColour(static_cast<float>(Hash(platform) % 360u) / 360.0f, 0.6f, 0.75f);
    std::string mark =
        platform.empty()
            ? "?"
            : std::string(1,
                          static_cast<char>(std::toupper(static_cast<unsigned char>(platform[0]))));
    for (const Brand& brand : kBrands) {
        if (brand.platform == platform) {
            colour = brand.colour;
            mark = brand.mark;
        }
    }
    RgbaImage icon(kIconSide, kIconSide, {0, 0, 0, 0});
    TextRasterizer text;
    // mark.size() counts bytes, not characters: the play and telephone signs take three bytes in
    // UTF-8 and so get the smaller size, like "www".
    const Coverage letter = text.Draw(
        {mark, kIconSide, kIconSide, mark.size() > 2 ? 34 : 64, engine::ui::FontStyle::Bold,
         engine::ui::TextAnchor::MiddleCenter, engine::ui::HorizontalWrap::Overflow});
    const float radius = kIconSide * 0.5f;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - radius,
                                       static_cast<float>(y) + 0.5f - radius);
            // The distance to the rim, cut to one pixel, serves as alpha and smooths the disc's
            // edge; pixels outside stay transparent.
            const float inside = std::clamp(radius - d, 0.0f, 1.0f);
            if (inside <= 0.0f)
                continue;
            // Ink blends the disc's colour towards white: a base of 59 at half ink becomes 157.
            const float ink = letter.alpha[static_cast<std::size_t>(y * kIconSide + x)] / 255.0f;
            const auto mix = [&](std::uint8_t base) {
                return static_cast<std::uint8_t>(base + (255.0f - base) * ink);
            };
            icon.Set(x, y,
                     {mix(colour.r), mix(colour.g), mix(colour.b),
                      static_cast<std::uint8_t>(255.0f * inside)});
        }
    }
    return icon;
}

// A white ring, three quarters of it drawn, fading towards its open end: tinted by its Image and
// turned by the loading indicator.
RgbaImage Spinner() {
    RgbaImage ring(kIconSide, kIconSide, {255, 255, 255, 0});
    const float centre = kIconSide * 0.5f;
    // The ring lies between radius 62 and about 44, leaving a two-pixel gap at the picture's
    // border.
    const float outer = centre - 2.0f;
    const float inner = outer - kIconSide * 0.14f;
    constexpr float kTwoPi = 6.2831853f;
    for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            const float dy = static_cast<float>(y) + 0.5f - centre;
            const float d = std::hypot(dx, dy);
            const float edge = std::clamp(std::min(outer - d, d - inner), 0.0f, 1.0f);
            // The angle becomes a fraction of a turn from 0 to 1, starting at the right and going
            // clockwise, as y runs down. The first quarter is clear; after that opacity rises
            // evenly, so 0.625 gives one half.
            const float turn = std::fmod(std::atan2(dy, dx) / kTwoPi + 1.0f, 1.0f);
            const float tail = std::clamp((turn - 0.25f) / 0.75f, 0.0f, 1.0f);
            ring.Set(x, y, {255, 255, 255, static_cast<std::uint8_t>(255.0f * edge * tail)});
        }
    }
    return ring;
}

// A loaded picture's address without its scheme and server, so the same picture gets the same
// colours whichever port a run's content server took.
std::string_view WithoutServer(std::string_view name) {
    const std::size_t scheme = name.find("://");
    if (scheme == std::string_view::npos)
        return name;
    // Searching starts past the "://", so the slash found begins the path. An address without a
    // path is kept whole.
    const std::size_t path = name.find('/', scheme + 3);
    return path == std::string_view::npos ? name : name.substr(path);
}

// Hills under a sky, coloured by the name.
RgbaImage Thumbnail(std::string_view name) {
    name = WithoutServer(name);
    const float hue = static_cast<float>(Hash(name) % 1000u) / 1000.0f;
    RgbaImage picture(kThumbnailSide, kThumbnailSide);
    // The phase spans nearly a full sine turn, 0 to 6.27, shifting the hills from name to name.
    const float phase = static_cast<float>(Hash(name) % 628u) / 100.0f;
    for (int y = 0; y < kThumbnailSide; ++y) {
        for (int x = 0; x < kThumbnailSide; ++x) {
            const float fx = static_cast<float>(x) / kThumbnailSide;
            const float fy = static_cast<float>(y) / kThumbnailSide;
            const float hill = 0.62f + 0.08f * std::sin(fx * 7.0f + phase);
            // Rows count down, so ground is everything below a line that waves between 0.54 and
            // 0.70 of the height.
            const bool ground = fy > hill;
            const float sun = std::hypot(fx - 0.72f, fy - 0.28f);
            glm::u8vec4 colour =
                ground ? HueColour(std::fmod(hue + 0.3f, 1.0f), 0.55f, 0.55f + 0.2f * fy)
                       : HueColour(hue, 0.35f + 0.3f * fy, 0.95f);
            if (!ground && sun < 0.1f)
                colour = {255, 240, 200, 255};
            picture.Set(x, y, colour);
        }
    }
    return picture;
}

}  // namespace

// Whatever Make returns is kept, fallback thumbnails included, so a file that appears later is not
// noticed under a name already asked for.
const RgbaImage* SpriteLibrary::Find(std::string_view name) {
    auto found = pictures_.find(name);
    if (found == pictures_.end())
        found = pictures_.emplace(std::string(name), Make(name)).first;
    return &found->second;
}

RgbaImage SpriteLibrary::Make(std::string_view name) {
    if (name.starts_with(kIconPrefix))
        return Icon(name.substr(kIconPrefix.size()));
    if (name == kSpinner)
        return Spinner();
    std::string_view path = name;
    if (path.starts_with("file://"))
        path.remove_prefix(7);
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        // A file that does not decode comes back empty and falls through to the thumbnail.
        RgbaImage picture = ReadPicture(std::filesystem::path(path));
        if (!picture.Empty())
            return picture;
    }
    return Thumbnail(name);
}

}  // namespace render
