#include "server/cloud/cloud_feature_cache.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "server/net/secrets.h"

namespace server {

namespace {

constexpr char kPageMagic[8] = {'L', 'M', 'C', 'L', 'F', 'E', 'A', '1'};
constexpr char kVocabularyMagic[8] = {'L', 'M', 'C', 'L', 'V', 'O', 'C', '1'};
// No page has more features than this; a larger count means a damaged file.
constexpr std::uint32_t kMaxFeatures = 1u << 20;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ReplaceFile(const std::filesystem::path& file, const std::string& bytes) {
    const auto partial = std::filesystem::path(file.string() + ".part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, file);
}

class Writer {
  public:
    template <typename T>
    void Put(const T& value) {
        bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    template <typename T>
    void PutAll(const std::vector<T>& values) {
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    void PutText(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes += text;
    }
    std::string bytes;
};

class Reader {
  public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Take(T& value) {
        if (bytes_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    template <typename T>
    bool TakeAll(std::vector<T>& values, std::uint32_t count) {
        if ((bytes_.size() - at_) / sizeof(T) < count)
            return false;
        values.resize(count);
        if (count > 0)  // an empty vector's data may be null
            std::memcpy(values.data(), bytes_.data() + at_, count * sizeof(T));
        at_ += count * sizeof(T);
        return true;
    }
    bool TakeText(std::string& text) {
        std::uint32_t size = 0;
        if (!Take(size) || bytes_.size() - at_ < size)
            return false;
        text.assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    bool TakeMagic(const char (&magic)[8]) {
        if (bytes_.size() < 8 || std::memcmp(bytes_.data(), magic, 8) != 0)
            return false;
        at_ = 8;
        return true;
    }
    std::string Rest() const { return bytes_.substr(at_); }
    bool AtEnd() const { return at_ == bytes_.size(); }

  private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<CachedPageFeatures> ReadPageFeatures(const std::filesystem::path& file,
                                                   const std::string& picture_digest) {
    const std::string bytes = ReadAll(file);
    Reader in(bytes);
    std::string digest;
    CachedPageFeatures page;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t count = 0;
    std::uint32_t word_count = 0;
    if (!in.TakeMagic(kPageMagic) || !in.TakeText(digest) || digest != picture_digest ||
        !in.Take(width) || !in.Take(height) || width <= 0 || height <= 0 || !in.Take(count) ||
        count > kMaxFeatures || !in.TakeAll(page.features.points, count) ||
        !in.TakeAll(page.features.shapes, count) || !in.TakeAll(page.features.descriptors, count) ||
        !in.TakeText(page.words_vocabulary) || !in.Take(word_count) ||
        (word_count != 0 && word_count != count) || !in.TakeAll(page.features.words, word_count) ||
        !in.AtEnd())
        return std::nullopt;
    if (word_count == 0)
        page.words_vocabulary.clear();
    page.picture_size = {width, height};
    return page;
}

void WritePageFeatures(const std::filesystem::path& file, const std::string& picture_digest,
                       const CachedPageFeatures& page) {
    Writer out;
    out.bytes.assign(kPageMagic, sizeof kPageMagic);
    out.PutText(picture_digest);
    out.Put(static_cast<std::int32_t>(page.picture_size.width));
    out.Put(static_cast<std::int32_t>(page.picture_size.height));
    out.Put(static_cast<std::uint32_t>(page.features.points.size()));
    out.PutAll(page.features.points);
    out.PutAll(page.features.shapes);
    out.PutAll(page.features.descriptors);
    out.PutText(page.features.words.empty() ? std::string() : page.words_vocabulary);
    out.Put(static_cast<std::uint32_t>(page.features.words.size()));
    out.PutAll(page.features.words);
    ReplaceFile(file, out.bytes);
}

std::optional<CachedVocabulary> ReadVocabulary(const std::filesystem::path& file) {
    const std::string bytes = ReadAll(file);
    Reader in(bytes);
    std::int32_t pages = 0;
    if (!in.TakeMagic(kVocabularyMagic) || !in.Take(pages) || pages <= 0)
        return std::nullopt;
    auto vocabulary = vision::Vocabulary::Parse(in.Rest());
    if (!vocabulary)
        return std::nullopt;
    return CachedVocabulary{
        .vocabulary = std::make_shared<const vision::Vocabulary>(std::move(*vocabulary)),
        .id = Sha256Hex(bytes).substr(0, 16),
        .trained_on_pages = pages};
}

CachedVocabulary WriteVocabulary(const std::filesystem::path& file,
                                 std::shared_ptr<const vision::Vocabulary> vocabulary,
                                 int trained_on_pages) {
    Writer out;
    out.bytes.assign(kVocabularyMagic, sizeof kVocabularyMagic);
    out.Put(static_cast<std::int32_t>(trained_on_pages));
    out.bytes += vocabulary->Serialise();
    ReplaceFile(file, out.bytes);
    return {.vocabulary = std::move(vocabulary),
            .id = Sha256Hex(out.bytes).substr(0, 16),
            .trained_on_pages = trained_on_pages};
}

}  // namespace server
