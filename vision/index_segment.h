#pragma once
// One segment of a large collection's page index, as a file that is memory-mapped, never read
// into the heap: the pages' keypoints (descriptor, position, turn and size, neighbourhood of the
// tree) in the vocabulary's neighbourhood order, the words' postings (which page, how turned and
// scaled) and how many of the segment's pages hold each word. Several processes mapping one file
// share its pages in the kernel's cache; a process holds only what its queries touch.
//
// A keypoint costs 44 bytes (32 descriptor, 4 position, 2 shape, 2 neighbourhood, 4 posting) and a
// segment 8 bytes per vocabulary node besides, so a segment holds at most kMaxPages pages and
// should hold many. The file is written beside its place and renamed over it, so a reader
// sees a whole segment or none. Its numbers are in this machine's byte order: a built index
// moves between machines of one kind only.
//
// Not for: choosing pages or matching frames over many segments (segmented_index.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/word_index.h"

namespace vision {

// A page as it goes into a segment; its words are found when `features.words` is empty.
struct SegmentPage {
    std::string name;
    cv::Size picture;
    CompactFeatures features;
};

// A position on the page in 65,536ths of its width and height.
struct PackedPoint {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

class IndexSegment {
  public:
    static constexpr std::size_t kMaxPages = 65535;  // postings name pages in 16 bits

    // Writes `pages` (at most kMaxPages, each with fewer than 65,536 keypoints) as a segment
    // under `vocabulary`. Throws std::invalid_argument for pages that do not fit, and
    // std::runtime_error when the file cannot be written.
    static void Write(const std::filesystem::path& file, const Vocabulary& vocabulary,
                      std::uint64_t vocabulary_digest, std::vector<SegmentPage> pages);
    // Maps a segment written under the vocabulary of this digest and word bound; nothing when
    // the file is missing, damaged, of another format or of another vocabulary.
    static std::optional<IndexSegment> Open(const std::filesystem::path& file,
                                            std::uint64_t vocabulary_digest, Word word_bound);

    IndexSegment(IndexSegment&& other) noexcept;
    IndexSegment& operator=(IndexSegment&& other) noexcept;
    IndexSegment(const IndexSegment&) = delete;
    IndexSegment& operator=(const IndexSegment&) = delete;
    ~IndexSegment();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    std::size_t FileBytes() const { return size_; }
    std::string_view NameOf(int page) const;
    cv::Size PictureOf(int page) const;
    // A page's keypoints, in neighbourhood order.
    std::span<const Descriptor> DescriptorsOf(int page) const;
    std::span<const PackedPoint> PointsOf(int page) const;
    std::span<const PointShape> ShapesOf(int page) const;
    std::span<const std::uint16_t> NeighbourhoodsOf(int page) const;

    // How many of this segment's pages hold each word (by word, WordBound of them).
    std::span<const std::uint32_t> PagesWithWord() const { return pages_with_; }
    // The postings of word `w`: pages (numbered in this segment) and their keypoints' shapes.
    std::span<const std::uint16_t> PostingPages(Word w) const;
    std::span<const PointShape> PostingShapes(Word w) const;

    struct PageEntry;  // the page table's rows, in the file only

  private:
    IndexSegment() = default;

    void* map_ = nullptr;
    std::size_t size_ = 0;
    std::span<const PageEntry> pages_;
    std::span<const Descriptor> descriptors_;
    std::span<const PackedPoint> points_;
    std::span<const PointShape> shapes_;
    std::span<const std::uint16_t> neighbourhoods_;
    std::span<const std::uint32_t> pages_with_;
    std::span<const std::uint32_t> posting_start_;
    std::span<const std::uint16_t> posting_pages_;
    std::span<const PointShape> posting_shapes_;
    std::span<const char> names_;
};

// Names the vocabulary a segment was written under (a hash of its stored bytes).
std::uint64_t VocabularyDigest(const Vocabulary& vocabulary);

}  // namespace vision
