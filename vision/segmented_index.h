#pragma once
// A collection's page index kept on disk and memory-mapped: a folder of index segments
// (index_segment.h) under one vocabulary, queried as one index. It answers as WordIndex does
// (Candidates by the idf of agreeing shared words, Match within the tree's neighbourhoods), but
// holds nothing of the pages in the heap besides a bit per page, so a million pages cost their
// file and the kernel's cache, shared by every process that maps the same folder.
//
//   <folder>/segment-<n>.seg   pages in the order they were added, numbered on
//
// Growing it writes new segments and rewrites none: a page added costs the same at any size.
// A page added again under its name (a renewed picture) replaces the earlier one; Hide drops a
// page from the answers (one no longer in the collection).
//
// Open, then Hide what is gone, then query: Candidates and Match are const and may run on any
// number of threads at once. The vocabulary is the caller's (stored beside the segments).
//
// Not for: a device's database (page_index.h), which is small and wants its index in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "vision/index_segment.h"
#include "vision/word_index.h"

namespace vision {

class SegmentedIndex {
  public:
    // Maps every segment in `folder` written under `vocabulary`; a segment of another
    // vocabulary, or damaged, is left out (it is rebuilt by whoever adds its pages again).
    static SegmentedIndex Open(const std::filesystem::path& folder,
                               std::shared_ptr<const Vocabulary> vocabulary);
    // Writes `pages` into the folder as new segments after the ones there.
    static void Add(const std::filesystem::path& folder, const Vocabulary& vocabulary,
                    std::vector<SegmentPage> pages);

    const Vocabulary& Words() const { return *vocabulary_; }
    int PageCount() const { return page_count_; }
    std::size_t FileBytes() const;
    std::string_view NameOf(int page) const;
    cv::Size PictureOf(int page) const;
    std::vector<cv::Point2f> PointsOf(int page) const;  // in picture pixels
    std::span<const PointShape> ShapesOf(int page) const;
    // The page's kept keypoints (position, turn and size) and descriptors, in picture pixels,
    // as the frame's are: for matching them again where a fit says they lie.
    PageFeatures FeaturesOf(int page) const;
    // False for a page replaced by a later one of its name, or hidden.
    bool Shown(int page) const { return shown_[static_cast<std::size_t>(page)]; }
    void Hide(int page) { shown_[static_cast<std::size_t>(page)] = false; }

    FrameWords Prepare(std::vector<Descriptor> descriptors, std::vector<PointShape> shapes) const;
    // As WordIndex::Candidates, over the shown pages. The pages sharing the frame's words are
    // first ranked by the plain sum of their shared words' idf (4 bytes a page, where turn and
    // scale votes take 80); only the leaders of that sum get their votes counted. A query in a
    // large collection visits a bounded number of postings, its rarest words' first.
    std::vector<WordCandidate> Candidates(const FrameWords& frame, int count) const;
    // As WordIndex::Match.
    std::vector<WordMatch> Match(int page, const FrameWords& frame, int max_distance = 50,
                                 float ratio = 0.85f) const;

  private:
    explicit SegmentedIndex(std::shared_ptr<const Vocabulary> vocabulary);
    // The segment holding `page`, and the page's number in it.
    std::pair<const IndexSegment*, int> Locate(int page) const;
    // The frame's keypoints whose words are weighed, rarest first, as many as the posting
    // budget visits.
    std::vector<std::uint32_t> ScoredWords(const FrameWords& frame) const;
    // visit(page, frame shape, page shape, idf) for every posting of the `scored` keypoints.
    template <typename Visit>
    void ForEachPosting(const FrameWords& frame, std::span<const std::uint32_t> scored,
                        Visit visit) const;
    void ShowLatestOfEachName();
    void WeighWords();

    std::shared_ptr<const Vocabulary> vocabulary_;
    std::vector<IndexSegment> segments_;
    std::vector<int> first_page_;  // by segment
    int page_count_ = 0;
    std::vector<bool> shown_;
    std::vector<float> idf_;  // by word; 0 for a word too common to tell pages apart
    std::vector<std::uint32_t> postings_with_;  // by word, over all segments
};

}  // namespace vision
