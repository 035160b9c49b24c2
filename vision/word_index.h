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
// The vocabulary is a tree of k-majority clusters (k-means under Hamming distance, centres
// the bitwise majority of their members), trained once on a sample of descriptors and stored
// with Serialise / Parse; a word is a leaf of the tree.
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

namespace vision {

using Descriptor = std::array<std::uint8_t, 32>;
using Word = std::uint32_t;

int HammingDistance(const Descriptor& a, const Descriptor& b);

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
// Every step-th descriptor of the pages, in page order, so that at most about `size` are
// taken: an even sample of a collection to train its vocabulary on.
std::vector<Descriptor> EvenSample(const std::vector<const std::vector<Descriptor>*>& pages,
                                   std::size_t size);

class Vocabulary {
  public:
    static constexpr int kBranching = 10;
    static constexpr int kDepth = 6;
    // Descriptors are matched only within the same node this far down the tree: near
    // descriptors share it almost always, and a page's few hundred spread over its ~100 nodes.
    static constexpr int kNeighbourhoodDepth = 3;

    // Trains the tree on `sample` (a few hundred thousand descriptors serve for any size of
    // collection). The same sample and seed give the same tree.
    static Vocabulary Train(const std::vector<Descriptor>& sample, std::uint32_t seed = 7);
    // A stored vocabulary; none when the bytes are not one (truncated, damaged, another kind).
    static std::optional<Vocabulary> Parse(const std::string& bytes);
    std::string Serialise() const;

    bool Empty() const { return nodes_.empty(); }
    // Words are below this bound (leaves are numbered among all nodes).
    Word WordBound() const { return static_cast<Word>(nodes_.size()); }
    int LeafCount() const;
    Word WordOf(const Descriptor& descriptor) const;
    std::vector<Word> WordsOf(const std::vector<Descriptor>& descriptors) const;
    // The number of the word's ancestor at kNeighbourhoodDepth (or of the word itself when it
    // is a leaf above it), below NeighbourhoodCount.
    std::uint16_t NeighbourhoodOf(Word word) const { return neighbourhood_.at(word); }
    std::uint16_t NeighbourhoodCount() const { return neighbourhood_count_; }

  private:
    struct Node {
        std::uint32_t first_child = 0;
        std::uint32_t child_count = 0;  // 0: a leaf, a word
    };
    void Split(std::uint32_t node, std::vector<std::uint32_t>& members, int depth,
               const std::vector<Descriptor>& sample, std::uint32_t& seed);
    void Link();  // fills neighbourhood_ from the tree

    std::vector<Node> nodes_;  // the root is node 0
    std::vector<Descriptor> centres_;
    std::vector<std::uint16_t> neighbourhood_;  // by node
    std::uint16_t neighbourhood_count_ = 0;
};

struct WordCandidate {
    int page = 0;
    float score = 0;  // the idf of the agreeing shared words, summed
};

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
// page's kept in neighbourhood order, `neighbourhood_of(i)` naming the i-th's), kept when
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
