/*
 * Answers page queries over a set of mapped segments by laying them end to end, so that each page
 * has one running number, which Locate turns back into a segment and a place in it. Opening maps
 * the segments, then settles which pages are shown, then weighs the words. A query picks the frame
 * keypoints worth visiting, walks their postings once to sum weights by page, keeps the leading
 * pages, and walks the same postings again to count the leaders' shape votes. The tallies between
 * the walks live in a per-thread scratch object that must be left cleared for the next query.
 */
#include "vision/segmented_index.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace vision {
namespace {

// As WordIndex: a word held by more than this share of a large collection's pages is the print
// every page has.
constexpr double kStopWordShare = 0.05;
// In a smaller collection no word is stopped, since the share would be a page or two: 5 percent of
// 20 pages is a single page.
constexpr std::size_t kStopWordMinPages = 64;

// Padded to six digits: number 7 gives segment-000007.seg, the 18-character form SegmentNumbers
// looks for.
std::filesystem::path SegmentFile(const std::filesystem::path& folder, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "segment-%06d.seg", number);
    return folder / name;
}

// Segment numbers present in the folder, in order.
std::vector<int> SegmentNumbers(const std::filesystem::path& folder) {
    std::vector<int> numbers;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        int number = 0;
        char tail = 0;
        // sscanf returns 2 only when both the number and the last letter were read, and the exact
        // length refuses anything after the suffix.
        if (name.size() == 18 &&
            std::sscanf(name.c_str(), "segment-%6d.se%c", &number, &tail) == 2 && tail == 'g')
            numbers.push_back(number);
    }
    // A directory is listed in no particular order, but Add takes the last number as the highest
    // and Open lets later pages replace earlier ones.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Of the pages sharing a frame's words, this many (or eight times the candidates asked for)
// with the largest plain sum of shared idf get their turn and scale votes counted. A page's
// votes never score above its plain sum, so no page left out could outscore the leaders' best.
constexpr std::size_t kTalliedPages = 4096;
// A query visits at most this many postings, its rarest words first: in a large collection the
// commoner words' long lists cost the most and tell pages apart the least. A collection of a
// few thousand pages never reaches it.
constexpr std::size_t kPostingBudget = 1'000'000;

// One query's tallies, kept per thread and cleared page by page after use, so that a query over
// a million pages touches only the pages its words name. The first pass adds one float a
// posting into an array of 4 bytes a page (it stays in the caches where a page's full votes,
// 80 bytes, would not); only the leaders of that sum are tallied by turn and scale.
struct Tally {
    std::vector<float> sum;              // by page
    std::vector<int> touched;            // pages with a sum, in order
    std::vector<std::uint64_t> leading;  // by page, a bit each: among the leaders
    // Clear leaves old values here, so a slot may be read only while the page's `leading` bit is
    // set.
    std::vector<std::uint32_t> slot;     // by page: its votes' number, where `leading`
    std::vector<ShapeVotes> votes;
    std::vector<int> leaders;

    // Grows the arrays but does not shrink them, as one thread may query indexes of different
    // sizes. New entries start at zero, which Add and Leader rely on. The bit words round up: 65
    // pages take 2.
    void Fit(std::size_t pages) {
        if (sum.size() < pages) {
            sum.resize(pages, 0.f);
            slot.resize(pages, 0);
            leading.resize((pages + 63) / 64, 0);
        }
    }
    // A zero sum marks a page not yet touched, so the weight must be above zero, or a page could
    // enter `touched` twice. ScoredWords lets through only such weights.
    void Add(int page, float weight) {
        float& at = sum[static_cast<std::size_t>(page)];
        if (at == 0.f)
            touched.push_back(page);
        at += weight;
    }
    // The `count` pages of largest sum lead; the sums are cleared.
    void Lead(std::size_t count) {
        std::vector<std::pair<float, int>> ranked;
        ranked.reserve(touched.size());
        for (const int page : touched) {
            ranked.emplace_back(sum[static_cast<std::size_t>(page)], page);
            sum[static_cast<std::size_t>(page)] = 0.f;
        }
        touched.clear();
        if (ranked.size() > count) {
            // Only who is among the first `count` matters, not their order, so a full sort is not
            // needed. Equal sums go to the lower page number, so the cut does not depend on the
            // order the pages were touched in.
            std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count),
                             ranked.end(), [](const auto& a, const auto& b) {
                                 return a.first != b.first ? a.first > b.first
                                                           : a.second < b.second;
                             });
            ranked.resize(count);
        }
        leaders.clear();
        // votes[i] belongs to leaders[i]; Candidates pairs them by that index when it reads the
        // scores.
        votes.assign(ranked.size(), ShapeVotes{});
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const auto page = static_cast<std::size_t>(ranked[i].second);
            leaders.push_back(ranked[i].second);
            // Page 70 sets bit 6 of word 1.
            leading[page / 64] |= std::uint64_t{1} << (page % 64);
            slot[page] = static_cast<std::uint32_t>(i);
        }
    }
    ShapeVotes* Leader(int page) {
        const auto at = static_cast<std::size_t>(page);
        if (!(leading[at / 64] >> (at % 64) & 1u))
            return nullptr;
        return &votes[slot[at]];
    }
    // Undoes just the bits Lead set, so the cost follows the number of leaders, not of pages. With
    // a bit left standing, the next query on this thread would take an old page for a leader and
    // follow its outdated slot.
    void Clear() {
        for (const int page : leaders) {
            const auto at = static_cast<std::size_t>(page);
            leading[at / 64] &= ~(std::uint64_t{1} << (at % 64));
        }
        leaders.clear();
        votes.clear();
    }
};

}  // namespace

SegmentedIndex::SegmentedIndex(std::shared_ptr<const Vocabulary> vocabulary)
    : vocabulary_(std::move(vocabulary)) {
    // Checked here so that Open, Prepare and WeighWords can use the pointer without asking again.
    if (!vocabulary_ || vocabulary_->Empty())
        throw std::logic_error("a segmented index needs a trained vocabulary");
}

SegmentedIndex SegmentedIndex::Open(const std::filesystem::path& folder,
                                    std::shared_ptr<const Vocabulary> vocabulary) {
    SegmentedIndex index(std::move(vocabulary));
    const std::uint64_t digest = VocabularyDigest(*index.vocabulary_);
    // Taken in number order, so a page added later gets a higher page number; ShowLatestOfEachName
    // tells the newer page by that.
    for (const int number : SegmentNumbers(folder)) {
        auto segment =
            IndexSegment::Open(SegmentFile(folder, number), digest, index.vocabulary_->WordBound());
        if (!segment)
            continue;
        // Recorded before the count grows: segments of 100, 50 and 30 pages start at 0, 100 and
        // 150. A segment left out takes no numbers, so those after it close up.
        index.first_page_.push_back(index.page_count_);
        index.page_count_ += segment->PageCount();
        index.segments_.push_back(std::move(*segment));
    }
    // Must be sized before ShowLatestOfEachName, which only switches entries off.
    index.shown_.assign(static_cast<std::size_t>(index.page_count_), true);
    index.ShowLatestOfEachName();
    index.WeighWords();
    return index;
}

// Touches the folder alone: an index already open does not gain these pages until the folder is
// opened again.
void SegmentedIndex::Add(const std::filesystem::path& folder, const Vocabulary& vocabulary,
                         std::vector<SegmentPage> pages) {
    std::filesystem::create_directories(folder);
    const auto numbers = SegmentNumbers(folder);
    // Goes on from the highest number, not the first gap, so new pages come after older ones: with
    // files 1, 2 and 5 the next is 6.
    int next = numbers.empty() ? 1 : numbers.back() + 1;
    const std::uint64_t digest = VocabularyDigest(vocabulary);
    for (std::size_t from = 0; from < pages.size(); from += IndexSegment::kMaxPages) {
        const std::size_t to = std::min(pages.size(), from + IndexSegment::kMaxPages);
        std::vector<SegmentPage> batch(
            std::make_move_iterator(pages.begin() + static_cast<std::ptrdiff_t>(from)),
            std::make_move_iterator(pages.begin() + static_cast<std::ptrdiff_t>(to)));
        IndexSegment::Write(SegmentFile(folder, next++), vocabulary, digest, std::move(batch));
    }
}

void SegmentedIndex::ShowLatestOfEachName() {
    std::vector<std::pair<std::size_t, int>> by_name;  // name's hash, page
    by_name.reserve(static_cast<std::size_t>(page_count_));
    for (int page = 0; page < page_count_; ++page)
        by_name.emplace_back(std::hash<std::string_view>{}(NameOf(page)), page);
    // Pairs sort by hash and then by page, so within one hash a later entry is a newer page.
    std::sort(by_name.begin(), by_name.end());
    for (std::size_t i = 0; i + 1 < by_name.size(); ++i) {
        // Within one hash, an earlier page whose name a later one repeats is replaced.
        for (std::size_t j = i + 1; j < by_name.size() && by_name[j].first == by_name[i].first;
             ++j) {
            // Different names can share a hash, so the names themselves decide. If pages 3, 8 and
            // 9 have one name, 8 replaces 3 and 9 replaces 8, leaving only 9 shown.
            if (NameOf(by_name[j].second) == NameOf(by_name[i].second)) {
                shown_[static_cast<std::size_t>(by_name[i].second)] = false;
                break;
            }
        }
    }
}

// Turns the counts of pages holding each word into weights. `shown_` is not consulted, so replaced
// pages still count, and a later Hide changes no weight.
void SegmentedIndex::WeighWords() {
    const Word bound = vocabulary_->WordBound();
    std::vector<std::uint32_t> pages_with(bound, 0);
    postings_with_.assign(bound, 0);
    for (const IndexSegment& segment : segments_) {
        const auto counts = segment.PagesWithWord();
        for (Word w = 0; w < bound; ++w) {
            pages_with[w] += counts[w];
            // Kept apart from the page counts: pages decide a word's weight, while postings are
            // what a query has to visit, which ScoredWords budgets by.
            postings_with_[w] += static_cast<std::uint32_t>(segment.PostingPages(w).size());
        }
    }
    const auto total = static_cast<std::size_t>(page_count_);
    // In 1000 pages the limit is 51, so a word on 51 pages keeps its weight and one on 52 gets 0.
    // Below the minimum the limit is the whole collection, which cuts nothing.
    const std::size_t stop_above =
        total < kStopWordMinPages ? total
                                  : static_cast<std::size_t>(kStopWordShare * double(total)) + 1;
    idf_.assign(bound, 0.f);
    for (Word w = 0; w < bound; ++w) {
        // In 1000 pages a word on 10 weighs log(100), about 4.6. A word on every page gets log(1)
        // = 0 and is passed over in queries like a stopped one.
        if (pages_with[w] > 0 && pages_with[w] <= stop_above)
            idf_[w] = static_cast<float>(std::log(double(total) / pages_with[w]));
    }
}

std::size_t SegmentedIndex::FileBytes() const {
    std::size_t bytes = 0;
    for (const IndexSegment& segment : segments_)
        bytes += segment.FileBytes();
    return bytes;
}

std::pair<const IndexSegment*, int> SegmentedIndex::Locate(int page) const {
    if (page < 0 || page >= page_count_)
        throw std::out_of_range("no such page in the index");
    // Finds the first segment starting past the page; the one before it holds the page. With
    // starts 0, 100 and 150, page 120 is page 20 of segment 1. Where an empty segment shares its
    // start with the next, the later one is chosen, which has the pages.
    const auto after = std::upper_bound(first_page_.begin(), first_page_.end(), page);
    const auto s = static_cast<std::size_t>(after - first_page_.begin() - 1);
    return {&segments_[s], page - first_page_[s]};
}

std::string_view SegmentedIndex::NameOf(int page) const {
    const auto [segment, local] = Locate(page);
    return segment->NameOf(local);
}

cv::Size SegmentedIndex::PictureOf(int page) const {
    const auto [segment, local] = Locate(page);
    return segment->PictureOf(local);
}

std::vector<cv::Point2f> SegmentedIndex::PointsOf(int page) const {
    const auto [segment, local] = Locate(page);
    const cv::Size picture = segment->PictureOf(local);
    std::vector<cv::Point2f> points;
    for (const PackedPoint& p : segment->PointsOf(local)) {
        // Positions are stored as fractions of the picture out of 65535: x = 32768 in a picture
        // 1000 pixels wide comes back as about 500.
        points.emplace_back(static_cast<float>(p.x * picture.width / 65535.0),
                            static_cast<float>(p.y * picture.height / 65535.0));
    }
    return points;
}

std::span<const PointShape> SegmentedIndex::ShapesOf(int page) const {
    const auto [segment, local] = Locate(page);
    return segment->ShapesOf(local);
}

PageFeatures SegmentedIndex::FeaturesOf(int page) const {
    const auto [segment, local] = Locate(page);
    const auto points = PointsOf(page);
    const auto shapes = segment->ShapesOf(local);
    const auto descriptors = segment->DescriptorsOf(local);
    PageFeatures features;
    features.descriptors.create(static_cast<int>(descriptors.size()), 32, CV_8U);
    // Point, shape and descriptor i describe one keypoint, so the three lists must run in the same
    // order and to the same length.
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        const PointShape shape = shapes[i];
        // Size is stored in sixteenths of a power of two and angle in 256ths of a turn: 80 gives
        // 2^5 = 32 pixels, and 64 gives 90 degrees.
        features.keypoints.emplace_back(points[i],
                                        std::exp2(static_cast<float>(shape.log_size) / 16.f),
                                        static_cast<float>(shape.angle) * 360.f / 256.f);
        std::copy(descriptors[i].begin(), descriptors[i].end(),
                  features.descriptors.ptr<std::uint8_t>(static_cast<int>(i)));
    }
    return features;
}

FrameWords SegmentedIndex::Prepare(std::vector<Descriptor> descriptors,
                                   std::vector<PointShape> shapes) const {
    return PrepareFrame(*vocabulary_, std::move(descriptors), std::move(shapes));
}

std::vector<std::uint32_t> SegmentedIndex::ScoredWords(const FrameWords& frame) const {
    std::vector<std::uint32_t> scored;
    for (std::size_t f = 0; f < frame.words.size(); ++f) {
        const Word w = frame.words[f];
        // Besides words without weight, this drops a word number beyond the table, so the later
        // lookups by word stay in range.
        if (w < idf_.size() && idf_[w] > 0)
            scored.push_back(static_cast<std::uint32_t>(f));
    }
    const auto postings = [&](std::uint32_t f) { return postings_with_[frame.words[f]]; };
    std::stable_sort(scored.begin(), scored.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return postings(a) < postings(b); });
    std::size_t spent = 0;
    std::size_t kept = 0;
    // Stops at the first list that would overrun the budget, since those after it are no shorter.
    // Two keypoints of one word each pay for its list, as each walks it. If even the shortest list
    // is over the budget, nothing is kept.
    while (kept < scored.size() && spent + postings(scored[kept]) <= kPostingBudget)
        spent += postings(scored[kept++]);
    scored.resize(kept);
    return scored;
}

template <typename Visit>
void SegmentedIndex::ForEachPosting(const FrameWords& frame, std::span<const std::uint32_t> scored,
                                    Visit visit) const {
    for (const std::uint32_t f : scored) {
        const Word w = frame.words[f];
        const float weight = idf_[w];
        const PointShape& here = frame.shapes[f];
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            const auto pages = segments_[s].PostingPages(w);
            const auto shapes = segments_[s].PostingShapes(w);
            const int first = first_page_[s];
            const int in_segment = segments_[s].PageCount();
            for (std::size_t i = 0; i < pages.size(); ++i) {
                // Let through, the number would fall among the next segment's pages or past the
                // last one, and the visitors index by it unchecked.
                if (pages[i] >= in_segment)
                    continue;  // a damaged posting names no page
                visit(first + pages[i], here, shapes[i], weight);
            }
        }
    }
}

std::vector<WordCandidate> SegmentedIndex::Candidates(const FrameWords& frame, int count) const {
    thread_local Tally tally;
    tally.Fit(static_cast<std::size_t>(page_count_));
    const std::vector<std::uint32_t> scored = ScoredWords(frame);
    // Hidden pages are dropped in this pass alone; without a sum they cannot lead, so the second
    // pass skips them too.
    ForEachPosting(frame, scored, [&](int page, PointShape, PointShape, float weight) {
        if (shown_[static_cast<std::size_t>(page)])
            tally.Add(page, weight);
    });
    // Asking for 20 gives max(4096, 160) = 4096 leaders; from 513 on the request decides, as 8 *
    // 513 = 4104. A negative count is taken as 0.
    tally.Lead(std::max(kTalliedPages, 8 * static_cast<std::size_t>(std::max(0, count))));
    ForEachPosting(frame, scored, [&](int page, PointShape here, PointShape there, float weight) {
        if (ShapeVotes* votes = tally.Leader(page))
            votes->Add(here, there, weight);
    });
    std::vector<WordCandidate> candidates;
    candidates.reserve(tally.leaders.size());
    for (std::size_t i = 0; i < tally.leaders.size(); ++i)
        candidates.push_back({tally.leaders[i], tally.votes[i].Score()});
    // Comes after the scores are read, as it empties both lists they are read from.
    tally.Clear();
    return BestCandidates(std::move(candidates), count);
}

// Takes a page whether shown or not; a number out of range makes Locate throw.
std::vector<WordMatch> SegmentedIndex::Match(int page, const FrameWords& frame, int max_distance,
                                             float ratio) const {
    const auto [segment, local] = Locate(page);
    const auto neighbourhoods = segment->NeighbourhoodsOf(local);
    return MatchWithinNeighbourhoods(
        segment->DescriptorsOf(local), [&](std::size_t i) { return neighbourhoods[i]; }, frame,
        max_distance, ratio);
}

}  // namespace vision
