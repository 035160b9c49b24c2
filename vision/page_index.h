#pragma once
// Finds which of many pages a frame shows, two ways by the database's size:
// - A few tens of pages: every page's descriptors in one FLANN index (a hierarchical
//   clustering tree over Hamming distance, searched with a bounded number of checks). Each
//   frame descriptor's two nearest neighbours over the whole database go through the ratio
//   test and the survivors vote for their page.
// - More: a vocabulary trained on the pages themselves (word_index.h) splits descriptor space
//   into about a thousand neighbourhoods. Each frame descriptor is compared only with the
//   pages' descriptors of its own neighbourhood and votes for the page of its nearest; the
//   pages whose votes agree on one turn and scale lead. The few leaders are matched again
//   over all their descriptors (a neighbourhood holds a descriptor's nearest often, not
//   always), and a frame point counts for a leader only when clearly nearer than for any
//   other leader or any page that held its nearest. A query compares each frame descriptor
//   with a thousandth of the database, where the tree's search over all pages' descriptors
//   slows down as the database outgrows the caches.
// Either way, the pages with the most matches are candidates for geometric verification
// (page_detector.h).
//
// Build once per set of pages (the tracker rebuilds it when a dataset is activated); the same
// pages built in the same order give the same index (trees and vocabulary are seeded), so a
// recorded run repeats. A rebuild keeps the vocabulary while the pages hold between half and
// twice the descriptors it was trained on.
// Queries are const and may run on a worker thread while nobody rebuilds.

#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>
#include <set>
#include <vector>

#include "vision/page_features.h"
#include "vision/word_index.h"

namespace vision {

struct PageMatch {
    int frame_point = 0;        // index into the frame's keypoints
    cv::Point2f picture_point;  // the page's matching keypoint, in picture pixels
};

struct PageCandidate {
    int page = 0;  // index in the order pages were given to Build
    std::vector<PageMatch> matches;
};

class PageIndex {
  public:
    // From this many pages on, Build indexes words rather than descriptors.
    static constexpr int kWordIndexPages = 50;

    // `pages` stay owned by the caller and must outlive the index. `word_pages`: the size
    // from which words are indexed (tests give a small one to reach that path cheaply).
    void Build(const std::vector<const PageFeatures*>& pages, int word_pages = kWordIndexPages);
    bool Empty() const { return owners_.empty() && !words_; }
    bool IndexesWords() const { return words_ != nullptr; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // The vocabulary of the word index (none over a tree).
    const Vocabulary* VocabularyInUse() const { return words_ ? &words_->Words() : nullptr; }

    // Pages that at least `min_votes` frame descriptors chose (and a quarter of the leading
    // page's votes), most votes first, at most `max_candidates`, none of `skip`. `ratio`: a
    // match over the tree counts when its distance is below ratio * the second-nearest's.
    std::vector<PageCandidate> Query(const PageFeatures& frame, float ratio = 0.95f,
                                     int min_votes = 10, int max_candidates = 4,
                                     const std::set<int>& skip = {}) const;

  private:
    std::vector<PageCandidate> QueryTree(const cv::Mat& frame_descriptors, float ratio) const;
    std::vector<PageCandidate> QueryWords(const PageFeatures& frame, float ratio, int min_votes,
                                          int max_candidates, const std::set<int>& skip) const;

    struct Owner {
        int page;
        int point;
    };
    std::vector<const PageFeatures*> pages_;
    std::vector<Owner> owners_;  // row of the stacked descriptors -> page and point
    cv::Mat stacked_;
    std::unique_ptr<cv::flann::Index> index_;
    std::unique_ptr<WordIndex> words_;              // instead of the tree, for a large database
    std::shared_ptr<const Vocabulary> vocabulary_;  // kept for the next build
    std::size_t vocabulary_descriptors_ = 0;        // the descriptors it was trained on
};

}  // namespace vision
