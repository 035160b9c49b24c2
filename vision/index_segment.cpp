/*
 * Writes and maps one flat file of parallel arrays. Write sorts each page's keypoints by
 * neighbourhood, inverts their words into postings with a counting sort, and lays the sections
 * down in the order SectionBytes lists. Open maps the file, checks its sizes and offsets, and
 * points one span at each section in that same order, so the three must change together. The
 * accessors only cut views out of the mapping, which the IndexSegment owns.
 */
#include "vision/index_segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace vision {

// Rows are written and mapped as raw bytes, so field order and widths are the file format: 24
// bytes, with no padding between them.
struct IndexSegment::PageEntry {
    std::uint64_t first_keypoint = 0;
    std::uint32_t keypoint_count = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t name_offset = 0;
    std::uint32_t name_length = 0;
};

namespace {

// Open compares these bytes, so a changed layout needs a changed mark here to have older files
// refused rather than misread.
constexpr char kMagic[8] = {'L', 'M', 'S', 'E', 'G', '0', '0', '2'};

struct Header {
    char magic[8] = {};
    std::uint64_t vocabulary_digest = 0;
    std::uint32_t word_bound = 0;
    std::uint32_t page_count = 0;
    std::uint64_t keypoint_count = 0;
    std::uint64_t posting_count = 0;
    std::uint64_t names_bytes = 0;
};

// Rounds up to a multiple of 8, so that every section starts where its 64-bit fields can be read
// in place: 10 bytes take 16, 16 stay 16.
constexpr std::size_t Padded(std::size_t bytes) {
    return (bytes + 7) / 8 * 8;
}

// The sections in file order, as byte counts.
std::vector<std::size_t> SectionBytes(const Header& h) {
    // Widened first, so that bound + 1 cannot wrap in 32 bits.
    const std::size_t bound = h.word_bound;
    return {sizeof(Header),
            h.page_count * sizeof(IndexSegment::PageEntry),
            h.keypoint_count * sizeof(Descriptor),
            h.keypoint_count * sizeof(PackedPoint),
            h.keypoint_count * sizeof(PointShape),
            h.keypoint_count * sizeof(std::uint16_t),
            bound * sizeof(std::uint32_t),
            (bound + 1) * sizeof(std::uint32_t),
            h.posting_count * sizeof(std::uint16_t),
            h.posting_count * sizeof(PointShape),
            h.names_bytes};
}

// A failed write is not reported here: the stream stays failed, and Write tests it once after the
// last section.
template <typename T>
void WriteSection(std::ofstream& out, const T* data, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    static constexpr char kZeros[8] = {};
    out.write(kZeros, static_cast<std::streamsize>(Padded(bytes) - bytes));
}

// A point outside the picture is clamped to its edge. An x of 50 in a width of 200 is a share of
// 0.25, stored as 16384.
std::uint16_t Packed(float value, int extent) {
    const double share = std::clamp(static_cast<double>(value) / std::max(1, extent), 0.0, 1.0);
    return static_cast<std::uint16_t>(std::lround(share * 65535.0));
}

}  // namespace

std::uint64_t VocabularyDigest(const Vocabulary& vocabulary) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : vocabulary.Serialise()) {
        // Through unsigned char, since a negative char would be sign-extended and change the
        // hash's upper bits too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Gathers all arrays in memory first, because the header in front needs their final counts. The
// digest is stored as given, not worked out from `vocabulary`.
void IndexSegment::Write(const std::filesystem::path& file, const Vocabulary& vocabulary,
                         std::uint64_t vocabulary_digest, std::vector<SegmentPage> pages) {
    if (pages.size() > kMaxPages)
        throw std::invalid_argument("an index segment holds at most 65,535 pages");
    const Word bound = vocabulary.WordBound();
    Header header;
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.vocabulary_digest = vocabulary_digest;
    header.word_bound = bound;
    header.page_count = static_cast<std::uint32_t>(pages.size());
    std::vector<PageEntry> entries;
    std::string names;
    std::vector<Descriptor> descriptors;
    std::vector<PackedPoint> points;
    std::vector<PointShape> shapes;
    std::vector<Word> words;  // for the postings; the file keeps their neighbourhoods
    std::vector<std::uint16_t> neighbourhoods;
    std::vector<std::uint32_t> pages_with(bound, 0);
    for (SegmentPage& page : pages) {
        CompactFeatures& f = page.features;
        const std::size_t count = f.descriptors.size();
        if (f.points.size() != count || f.shapes.size() != count || count > 65535 ||
            page.picture.width <= 0 || page.picture.height <= 0 || page.picture.width > 65535 ||
            page.picture.height > 65535)
            throw std::invalid_argument("page '" + page.name + "' does not fit an index segment");
        // Words that are missing or out of range are looked up again for the whole page, since the
        // counts below are indexed by word without a check.
        if (f.words.size() != count ||
            std::any_of(f.words.begin(), f.words.end(), [&](Word w) { return w >= bound; }))
            f.words = vocabulary.WordsOf(f.descriptors);
        // Sorting numbers instead of features lets one order serve all the parallel arrays; the
        // stable sort keeps keypoints of one neighbourhood in their given order.
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return vocabulary.NeighbourhoodOf(f.words[a]) < vocabulary.NeighbourhoodOf(f.words[b]);
        });
        // The sizes so far are where this page's keypoints and name begin, so the row is made
        // before either is appended.
        entries.push_back({descriptors.size(), static_cast<std::uint32_t>(count),
                           static_cast<std::uint16_t>(page.picture.width),
                           static_cast<std::uint16_t>(page.picture.height),
                           static_cast<std::uint32_t>(names.size()),
                           static_cast<std::uint32_t>(page.name.size())});
        names += page.name;
        for (const std::uint32_t i : order) {
            descriptors.push_back(f.descriptors[i]);
            points.push_back({Packed(f.points[i].x, page.picture.width),
                              Packed(f.points[i].y, page.picture.height)});
            shapes.push_back(f.shapes[i]);
            words.push_back(f.words[i]);
            neighbourhoods.push_back(vocabulary.NeighbourhoodOf(f.words[i]));
        }
        // A word counts once per page, however many keypoints share it: words 7, 7, 9 add one to
        // pages_with[7] and one to pages_with[9].
        std::vector<Word> unique(f.words);
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        for (const Word w : unique)
            ++pages_with[w];
        f = {};  // handed over: the segment's arrays hold it now
    }
    // Counts go one slot up so that the running sum turns them into starts. Words 0, 2, 2 under a
    // bound of 3 count as 0, 1, 0, 2 and sum to 0, 1, 1, 3: word 1 has no postings, word 2 has
    // entries 1 and 2.
    std::vector<std::uint32_t> posting_start(std::size_t{bound} + 1, 0);
    for (const Word w : words)
        ++posting_start[w + 1u];
    std::partial_sum(posting_start.begin(), posting_start.end(), posting_start.begin());
    std::vector<std::uint16_t> posting_pages(words.size());
    std::vector<PointShape> posting_shapes(words.size());
    // One write cursor per word. Filling in page order leaves each word's pages ascending, a page
    // repeated for each of its keypoints with that word.
    std::vector<std::uint32_t> next(posting_start.begin(), posting_start.end() - 1);
    for (std::size_t p = 0; p < entries.size(); ++p) {
        for (std::uint64_t k = entries[p].first_keypoint;
             k < entries[p].first_keypoint + entries[p].keypoint_count; ++k) {
            const std::uint32_t at = next[words[k]]++;
            posting_pages[at] = static_cast<std::uint16_t>(p);
            posting_shapes[at] = shapes[k];
        }
    }
    header.keypoint_count = descriptors.size();
    header.posting_count = words.size();
    header.names_bytes = names.size();

    const auto part = std::filesystem::path(file.string() + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        WriteSection(out, &header, 1);
        WriteSection(out, entries.data(), entries.size());
        WriteSection(out, descriptors.data(), descriptors.size());
        WriteSection(out, points.data(), points.size());
        WriteSection(out, shapes.data(), shapes.size());
        WriteSection(out, neighbourhoods.data(), neighbourhoods.size());
        WriteSection(out, pages_with.data(), pages_with.size());
        WriteSection(out, posting_start.data(), posting_start.size());
        WriteSection(out, posting_pages.data(), posting_pages.size());
        WriteSection(out, posting_shapes.data(), posting_shapes.size());
        WriteSection(out, names.data(), names.size());
        // Flushed so that bytes still in the buffer count in the test. A failure throws before the
        // rename and leaves an earlier segment at `file` as it was.
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write the index segment " + part.string());
    }
    std::filesystem::rename(part, file);
}

std::optional<IndexSegment> IndexSegment::Open(const std::filesystem::path& file,
                                               std::uint64_t vocabulary_digest, Word word_bound) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    void* map = MAP_FAILED;
    // A file shorter than the header is never mapped, so the header copy below stays inside the
    // mapping. The mapping outlives the descriptor, which is closed at once.
    if (::fstat(fd, &status) == 0 && status.st_size >= static_cast<off_t>(sizeof(Header)))
        map =
            ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return std::nullopt;
    // From here the segment owns the mapping, so every early return below unmaps it through the
    // destructor.
    IndexSegment segment;
    segment.map_ = map;
    segment.size_ = static_cast<std::size_t>(status.st_size);
    Header header;
    std::memcpy(&header, map, sizeof header);
    // The limits on the counts keep the section sizes and their sum within 64 bits, so a damaged
    // count cannot wrap round to a matching total.
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 ||
        header.vocabulary_digest != vocabulary_digest || header.word_bound != word_bound ||
        header.page_count > kMaxPages || header.keypoint_count > (1ull << 40) ||
        header.posting_count != header.keypoint_count || header.names_bytes > (1ull << 40))
        return std::nullopt;
    const auto sections = SectionBytes(header);
    std::size_t total = 0;
    for (const std::size_t bytes : sections)
        total += Padded(bytes);
    // An exact match refuses both cut-off and overlong files, and keeps the spans made below
    // inside the mapping.
    if (total != segment.size_)
        return std::nullopt;
    const char* at = static_cast<const char*>(map) + Padded(sizeof(Header));
    std::size_t section = 1;
    // Points a span at the next section, copying nothing, and steps over it and its padding.
    // Section 0 is the header, hence the start at 1. The step length depends on call order alone,
    // so the calls must follow SectionBytes.
    const auto take = [&](auto& span, std::size_t count) {
        using T = typename std::remove_reference_t<decltype(span)>::element_type;
        span = {reinterpret_cast<const T*>(at), count};
        at += Padded(sections[section++]);
    };
    take(segment.pages_, header.page_count);
    take(segment.descriptors_, header.keypoint_count);
    take(segment.points_, header.keypoint_count);
    take(segment.shapes_, header.keypoint_count);
    take(segment.neighbourhoods_, header.keypoint_count);
    take(segment.pages_with_, word_bound);
    take(segment.posting_start_, std::size_t{word_bound} + 1);
    take(segment.posting_pages_, header.posting_count);
    take(segment.posting_shapes_, header.posting_count);
    take(segment.names_, header.names_bytes);
    // What the queries index by is checked once here; the postings' pages where they are read.
    for (const PageEntry& page : segment.pages_) {
        // Compared by subtraction, because a sum of damaged values could wrap. With 12 keypoints,
        // a first of 10 and a count of 5 fail as 5 > 2.
        if (page.first_keypoint > header.keypoint_count ||
            page.keypoint_count > header.keypoint_count - page.first_keypoint ||
            page.name_offset > header.names_bytes ||
            page.name_length > header.names_bytes - page.name_offset || page.width == 0 ||
            page.height == 0)
            return std::nullopt;
    }
    // Starts that never fall and end at posting_count keep each word's range inside the posting
    // arrays.
    for (std::size_t w = 0; w < word_bound; ++w) {
        if (segment.posting_start_[w] > segment.posting_start_[w + 1])
            return std::nullopt;
    }
    // A damaged neighbourhood is caught where it is read (matching skips one out of range).
    if (segment.posting_start_[word_bound] != header.posting_count)
        return std::nullopt;
    return segment;
}

// The members' defaults make this an empty segment first, so the assignment finds no mapping to
// release.
IndexSegment::IndexSegment(IndexSegment&& other) noexcept {
    *this = std::move(other);
}

// Releases its own mapping before taking the other's. The spans can be copied as they are, since
// the mapped address does not change; `other` gives up ownership, so only one destructor unmaps.
IndexSegment& IndexSegment::operator=(IndexSegment&& other) noexcept {
    if (this != &other) {
        if (map_)
            ::munmap(map_, size_);
        map_ = std::exchange(other.map_, nullptr);
        size_ = std::exchange(other.size_, 0);
        pages_ = other.pages_;
        descriptors_ = other.descriptors_;
        points_ = other.points_;
        shapes_ = other.shapes_;
        neighbourhoods_ = other.neighbourhoods_;
        pages_with_ = other.pages_with_;
        posting_start_ = other.posting_start_;
        posting_pages_ = other.posting_pages_;
        posting_shapes_ = other.posting_shapes_;
        names_ = other.names_;
    }
    return *this;
}

IndexSegment::~IndexSegment() {
    if (map_)
        ::munmap(map_, size_);
}

// The view has no terminating zero and lasts only as long as the mapping. `page` must be below
// PageCount(); it is not checked.
std::string_view IndexSegment::NameOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return {names_.data() + entry.name_offset, entry.name_length};
}

cv::Size IndexSegment::PictureOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return {entry.width, entry.height};
}

// Entry k is the same keypoint here and in PointsOf, ShapesOf and NeighbourhoodsOf, which cut the
// same range.
std::span<const Descriptor> IndexSegment::DescriptorsOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return descriptors_.subspan(entry.first_keypoint, entry.keypoint_count);
}

std::span<const PackedPoint> IndexSegment::PointsOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return points_.subspan(entry.first_keypoint, entry.keypoint_count);
}

std::span<const PointShape> IndexSegment::ShapesOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return shapes_.subspan(entry.first_keypoint, entry.keypoint_count);
}

std::span<const std::uint16_t> IndexSegment::NeighbourhoodsOf(int page) const {
    const PageEntry& entry = pages_[static_cast<std::size_t>(page)];
    return neighbourhoods_.subspan(entry.first_keypoint, entry.keypoint_count);
}

// Entry i belongs with entry i of PostingShapes(w). `w` must be below the word bound, as w + 1 is
// read too. Open does not compare these page numbers with PageCount(), so the reader has to.
std::span<const std::uint16_t> IndexSegment::PostingPages(Word w) const {
    return posting_pages_.subspan(posting_start_[w], posting_start_[w + 1] - posting_start_[w]);
}

std::span<const PointShape> IndexSegment::PostingShapes(Word w) const {
    return posting_shapes_.subspan(posting_start_[w], posting_start_[w + 1] - posting_start_[w]);
}

}  // namespace vision
