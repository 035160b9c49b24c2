#pragma once
// Finding one page among very many: a vocabulary of binary words turns every ORB descriptor
// into a word, an inverted index lists the page keypoints of every word, and a query adds up
// scores only over the pages that share its words: each shared word counts its idf (rare
// words more), and only the words that agree on how the page is turned and scaled in the
// frame count (weak geometric consistency), so the chance hits of a large collection fade.
// Its cost grows with how many pages hold the frame's words, not with the whole collection.
// The best pages then get descriptor matches (each frame descriptor's nearest among the
// page's descriptors of the same neighbourhood of the tree), and KeepAgreeing keeps those
// that agree on one turn and scale; the homography that verifies them is the caller's.
//
// Build: Vocabulary::Train (or Parse a stored one), then WordIndex::Add every page, then
// Finish. After Finish the index is read-only: Candidates and Match are const, share no
// mutable state and may run on any number of threads at once. Adding after Finish, or
// querying before it, is a programmer error (std::logic_error).
//
// Pages are kept compactly for verification: per keypoint its position (two floats), turn
// and size (a byte each), descriptor (32 bytes), word (4 bytes) and neighbourhood (2 bytes),
// handed over, not copied; the inverted index adds 8 bytes per keypoint.
//
// The vocabulary of words is vision/vocabulary.h.
//
// Also behind the camera tracker's detection over a large device database (page_index.h).

#include <array>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vision/page_features.h"
#include "vision/vocabulary.h"

namespace vision {

// A keypoint's orientation and size, a byte each, enough to tell whether matches agree on
// how the page is turned and scaled in the frame.
struct PointShape {
    std::uint8_t angle = 0;     // 256ths of a turn
    std::uint8_t log_size = 0;  // 16 * log2(diameter in pixels)
};
PointShape ShapeOf(const cv::KeyPoint& keypoint);
std::vector<PointShape> ShapesOf(const std::vector<cv::KeyPoint>& keypoints);

// A page's features as the index keeps them; `words` is empty until known.
struct CompactFeatures {
    std::vector<cv::Point2f> points;
    std::vector<PointShape> shapes;
    std::vector<Descriptor> descriptors;
    std::vector<Word> words;
    std::vector<std::uint16_t> neighbourhoods;  // the index's own, in neighbourhood order
};

CompactFeatures Compact(const PageFeatures& features);
std::vector<Descriptor> DescriptorsOf(const cv::Mat& descriptors);  // CV_8U rows of 32
struct WordCandidate {
    int page = 0;
    float score = 0;  // the idf of the agreeing shared words, summed
};

// One page's shared words by how much it is turned (12 bins of 30 degrees) and scaled (8 bins
// of an octave) in the frame, each word counting its idf; together in memory, one cache line
// or two per vote.
struct ShapeVotes {
    static constexpr std::size_t kTurns = 12;
    static constexpr std::size_t kScales = 8;
    std::array<float, kTurns> turns{};
    std::array<float, kScales> scales{};
    void Add(PointShape frame, PointShape page, float weight);
    // The weaker of its best turn and its best scale, each over two neighbouring bins.
    float Score() const;
};
// The `count` best, best first (ties: the lower page first).
std::vector<WordCandidate> BestCandidates(std::vector<WordCandidate> candidates, int count);

// A frame's descriptors with their words, ready for Candidates and Match.
struct FrameWords {
    std::vector<Descriptor> descriptors;
    std::vector<PointShape> shapes;
    std::vector<Word> words;
    std::vector<std::uint32_t> by_neighbourhood;  // descriptor numbers, sorted by neighbourhood
    // Neighbourhood n's descriptors are by_neighbourhood[group_start[n] .. group_start[n + 1]).
    std::vector<std::uint32_t> group_start;
};

struct WordMatch {
    int frame_point = 0;
    int page_point = 0;
};

// The frame's words, grouped by neighbourhood of the vocabulary's tree.
FrameWords PrepareFrame(const Vocabulary& vocabulary, std::vector<Descriptor> descriptors,
                        std::vector<PointShape> shapes);
// Each frame descriptor's nearest among a page's descriptors of its own neighbourhood (the
// page's kept in neighbourhood order, `neighbourhood_of(i)` naming the i-th's; one out of the
// vocabulary's range matches nothing), kept when
// within `max_distance` bits and clearly nearer than the second nearest (best < ratio *
// second).
template <typename NeighbourhoodOf>
std::vector<WordMatch> MatchWithinNeighbourhoods(std::span<const Descriptor> page,
                                                 NeighbourhoodOf neighbourhood_of,
                                                 const FrameWords& frame, int max_distance,
                                                 float ratio);
std::optional<std::size_t> ClearlyNearest(const Descriptor& d, std::span<const Descriptor> among,
                                          int max_distance, float ratio);

// The matches that agree on how the page is turned and scaled in the frame (the largest
// cluster of orientation and size differences), which a view of the page shares and chance
// matches do not; what is left goes to a homography with far fewer outliers.
std::vector<WordMatch> KeepAgreeing(const std::vector<WordMatch>& matches,
                                    std::span<const PointShape> frame,
                                    std::span<const PointShape> page);

class WordIndex {
  public:
    explicit WordIndex(std::shared_ptr<const Vocabulary> vocabulary);

    const Vocabulary& Words() const { return *vocabulary_; }
    void Reserve(std::size_t pages) { pages_.reserve(pages); }
    // Adds a page (its words found when `features.words` is empty); returns its number.
    int Add(CompactFeatures features);
    // Asks Finish to also group every page's descriptors by neighbourhood, for NearestPages
    // (another 40 bytes per keypoint: meant for a device's database, not a cloud's).
    void GroupByNeighbourhood() { grouped_ = true; }
    void Finish();

    int PageCount() const { return static_cast<int>(pages_.size()); }
    std::span<const cv::Point2f> PointsOf(int page) const;
    std::span<const PointShape> ShapesOf(int page) const;
    std::span<const Word> WordsOf(int page) const;
    std::span<const Descriptor> DescriptorsOf(int page) const;  // in the order of PointsOf

    FrameWords Prepare(std::vector<Descriptor> descriptors, std::vector<PointShape> shapes) const;
    // The `count` pages sharing the most informative words with the frame (each word weighted
    // by its rarity, idf) among the words that agree on one turn and one scale of the page,
    // best first; pages sharing no informative word are never named.
    std::vector<WordCandidate> Candidates(const FrameWords& frame, int count) const;
    // Each frame descriptor's nearest descriptor in `page` among those of its neighbourhood,
    // kept when it is within `max_distance` bits and clearly nearer than the second nearest.
    std::vector<WordMatch> Match(int page, const FrameWords& frame, int max_distance = 50,
                                 float ratio = 0.85f) const;
    // The same over all of the page's descriptors: slower (every frame descriptor against
    // every page descriptor), for the few pages that go on to verification, and finds the
    // matches whose descriptors the tree put in different neighbourhoods.
    std::vector<WordMatch> MatchAll(int page, const FrameWords& frame, int max_distance,
                                    float ratio) const;

    // Each frame descriptor's nearest descriptor over all pages, among those of its
    // neighbourhood, counted for its page when within `max_distance` bits and clearly nearer
    // than the nearest of any other page (two points of one page that look alike are no
    // reason to doubt it). Indexed by page (empty for a page with none). Needs
    // GroupByNeighbourhood.
    std::vector<std::vector<WordMatch>> NearestPages(const FrameWords& frame, int max_distance,
                                                     float ratio) const;

  private:
    struct Posting {  // one keypoint of one page
        std::uint32_t page = 0;
        PointShape shape;
    };
    void RequireFinished(bool finished) const;

    std::shared_ptr<const Vocabulary> vocabulary_;
    std::vector<CompactFeatures> pages_;
    // Inverted index: the keypoints with word w are postings_[posting_start_[w] .. [w + 1]).
    std::vector<std::uint32_t> posting_start_;
    std::vector<Posting> postings_;
    std::vector<float> idf_;
    // With GroupByNeighbourhood: neighbourhood n's keypoints of all pages are
    // grouped_*_[group_start_[n] .. group_start_[n + 1]).
    bool grouped_ = false;
    std::vector<std::uint32_t> group_start_;
    std::vector<Descriptor> grouped_descriptors_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> grouped_points_;  // page, point
    bool finished_ = false;
};

template <typename NeighbourhoodOf>
std::vector<WordMatch> MatchWithinNeighbourhoods(std::span<const Descriptor> page,
                                                 NeighbourhoodOf neighbourhood_of,
                                                 const FrameWords& frame, int max_distance,
                                                 float ratio) {
    std::vector<WordMatch> matches;
    const std::size_t count = page.size();
    for (std::size_t p = 0; p < count;) {
        const std::uint16_t here = neighbourhood_of(p);
        std::size_t end = p;
        while (end < count && neighbourhood_of(end) == here)
            ++end;
        if (std::size_t{here} + 1 >= frame.group_start.size()) {
            p = end;  // no neighbourhood of this vocabulary: a damaged file's
            continue;
        }
        for (std::uint32_t g = frame.group_start[here]; g < frame.group_start[here + 1u]; ++g) {
            const std::uint32_t f = frame.by_neighbourhood[g];
            const auto point =
                ClearlyNearest(frame.descriptors[f], page.subspan(p, end - p), max_distance, ratio);
            if (point)
                matches.push_back({static_cast<int>(f), static_cast<int>(p + *point)});
        }
        p = end;
    }
    return matches;
}

}  // namespace vision
