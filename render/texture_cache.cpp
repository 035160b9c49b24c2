/*
 * Looks up or creates a texture entry by key, refreshes it when its serial or text box differs
 * from the stored one, and marks it as used. EndFrame then erases the unmarked entries and clears
 * the marks and counters, so it belongs after the frame's last lookup and after the upload counts
 * are read.
 */
#include "render/texture_cache.h"

namespace render {

unsigned TextureCache::Picture(const std::string& key, const RgbaImage& image,
                               std::uint64_t serial) {
    auto [it, added] = entries_.try_emplace(key);
    Entry& entry = it->second;
    // A new entry already holds serial 0, which a caller may also pass, so the serial alone would
    // not trigger the first upload.
    if (added || entry.serial != serial) {
        entry.texture.Upload(image);
        entry.serial = serial;
        ++uploads_;
    }
    entry.used = true;
    return entry.texture.id();
}

unsigned TextureCache::Text(const std::string& key, const TextBox& box, TextRasterizer& rasterizer,
                            bool* inked) {
    auto [it, added] = entries_.try_emplace(key);
    Entry& entry = it->second;
    if (added || !(entry.box == box)) {
        const Coverage coverage = rasterizer.Draw(box);
        entry.texture.UploadAlpha(coverage.width, coverage.height, coverage.alpha.data());
        entry.box = box;
        entry.inked = coverage.inked > 0;
        ++text_uploads_;
    }
    entry.used = true;
    if (inked)
        *inked = entry.inked;
    return entry.texture.id();
}

void TextureCache::EndFrame() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second.used) {
            it = entries_.erase(it);
        } else {
            it->second.used = false;
            ++it;
        }
    }
    uploads_ = 0;
    text_uploads_ = 0;
}

}  // namespace render
