/*
 * Finds which pages of a collection a camera frame shows and pairs the frame's points with theirs.
 * Compact reduces a page for Add; Finish then weighs the words and builds lists from each word to
 * the page points holding it. A frame goes through PrepareFrame with the same vocabulary, and
 * Candidates ranks pages by shared words that agree on rotation and scale. Match and MatchAll
 * compare descriptors on one page, NearestPages over the whole collection. Adding belongs before
 * Finish and querying after it; RequireFinished throws otherwise.
 */
#include "vision/word_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>

namespace vision {
namespace {

// A word held by more than this share of a large collection's pages tells pages apart no
// better than chance (the print every page has) and would only make queries slow.
constexpr double kStopWordShare = 0.05;
constexpr std::size_t kStopWordMinPages = 64;

}  // namespace

// Returns the index of the nearest descriptor if it is within max_distance and well ahead of the
// second nearest. With an empty list `best` stays at the largest int, so any smaller max_distance
// gives none. A lone candidate has no rival and is judged by distance alone.
std::optional<std::size_t> ClearlyNearest(const Descriptor& d, std::span<const Descriptor> among,
                                          int max_distance, float ratio) {
    int best = std::numeric_limits<int>::max();
    int second = std::numeric_limits<int>::max();
    std::size_t best_at = 0;
    for (std::size_t i = 0; i < among.size(); ++i) {
        const int distance = HammingDistance(d, among[i]);
        if (distance < second) {
            if (distance < best) {
                second = best;
                best = distance;
                best_at = i;
            } else {
                second = distance;
            }
        }
    }
    if (best > max_distance)
        return std::nullopt;
    // With a ratio of 0.5, a best of 30 fails against a second of 60 (30 >= 30) and passes against
    // 61 (30 < 30.5). Two exact copies at distance 0 fail as well, as 0 >= 0.
    if (second != std::numeric_limits<int>::max() &&
        static_cast<float>(best) >= ratio * static_cast<float>(second))
        return std::nullopt;
    return best_at;
}

std::vector<Descriptor> DescriptorsOf(const cv::Mat& descriptors) {
    std::vector<Descriptor> out;
    if (descriptors.empty())
        return out;
    if (descriptors.type() != CV_8U || descriptors.cols != 32)
        throw std::invalid_argument("binary descriptors must be rows of 32 bytes");
    out.resize(static_cast<std::size_t>(descriptors.rows));
    for (int row = 0; row < descriptors.rows; ++row)
        std::memcpy(out[static_cast<std::size_t>(row)].data(), descriptors.ptr(row), 32);
    return out;
}

PointShape ShapeOf(const cv::KeyPoint& keypoint) {
    // OpenCV gives an angle of -1 when there is none, which counts as 0 here. 90 degrees become 64
    // of 256 steps.
    const double turn = std::fmod(std::max(0.0, double{keypoint.angle}), 360.0) / 360.0;
    // Size in 16ths of an octave turns a ratio of sizes into a difference: 32 gives 80 and 64
    // gives 96. Sizes under 1 count as 1 and give 0.
    const double log_size = 16.0 * std::log2(std::max(1.0, double{keypoint.size}));
    return {static_cast<std::uint8_t>(static_cast<int>(turn * 256.0) & 255),
            static_cast<std::uint8_t>(std::clamp(std::lround(log_size), 0L, 255L))};
}

std::vector<PointShape> ShapesOf(const std::vector<cv::KeyPoint>& keypoints) {
    std::vector<PointShape> shapes;
    shapes.reserve(keypoints.size());
    for (const auto& keypoint : keypoints)
        shapes.push_back(ShapeOf(keypoint));
    return shapes;
}

// Points, shapes and descriptors keep the same order, index by index, as Add requires. Words are
// left for Add to compute.
CompactFeatures Compact(const PageFeatures& features) {
    CompactFeatures compact;
    compact.descriptors = DescriptorsOf(features.descriptors);
    compact.shapes = ShapesOf(features.keypoints);
    compact.points.reserve(features.keypoints.size());
    for (const auto& keypoint : features.keypoints)
        compact.points.push_back(keypoint.pt);
    return compact;
}

std::vector<WordMatch> KeepAgreeing(const std::vector<WordMatch>& matches,
                                    std::span<const PointShape> frame,
                                    std::span<const PointShape> page) {
    // Bins of 30 degrees and half an octave; a view's matches fall in one bin or its
    // neighbours (perspective and the keypoints' own noise spread them a little).
    constexpr int kAngleBins = 12;
    // Equal sizes fall in the middle bin, (0 + 128) / 8 = 16; differences beyond 8 octaves either
    // way are clamped into the end bins.
    constexpr int kScaleBins = 33;
    const auto bins_of = [&](const WordMatch& m) {
        const PointShape& f = frame[static_cast<std::size_t>(m.frame_point)];
        const PointShape& p = page[static_cast<std::size_t>(m.page_point)];
        // The byte wraps as an angle does: 10 in the frame and 250 on the page give -240 & 255 =
        // 16, a turn of 22.5 degrees.
        const int turn = (f.angle - p.angle) & 255;
        const int scale = f.log_size - p.log_size;  // 16ths of an octave
        return std::pair{turn * kAngleBins / 256, std::clamp((scale + 128) / 8, 0, kScaleBins - 1)};
    };
    std::array<std::array<int, kScaleBins>, kAngleBins> votes{};
    for (const auto& m : matches) {
        const auto [a, s] = bins_of(m);
        ++votes[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)];
    }
    const auto around = [&](int a, int s, const auto& visit) {
        for (int da = -1; da <= 1; ++da) {
            for (int ds = -1; ds <= 1; ++ds) {
                if (s + ds >= 0 && s + ds < kScaleBins)
                    visit((a + da + kAngleBins) % kAngleBins, s + ds);
            }
        }
    };
    int peak_votes = -1;
    std::pair<int, int> peak{0, 0};
    for (int a = 0; a < kAngleBins; ++a) {
        for (int s = 0; s < kScaleBins; ++s) {
            int sum = 0;
            // Summing a block of 3 by 3 bins finds a group that straddles bin borders, where a
            // single bin would hold only part of it. On equal sums the first block wins.
            around(a, s, [&](int aa, int ss) {
                sum += votes[static_cast<std::size_t>(aa)][static_cast<std::size_t>(ss)];
            });
            if (sum > peak_votes) {
                peak_votes = sum;
                peak = {a, s};
            }
        }
    }
    std::vector<WordMatch> kept;
    for (const auto& m : matches) {
        const auto [a, s] = bins_of(m);
        // The shorter way round the circle: bin 11 against a peak at 0 is 11 one way and 1 the
        // other, so it counts as a neighbour.
        const int turn_apart = std::min((a - peak.first + kAngleBins) % kAngleBins,
                                        (peak.first - a + kAngleBins) % kAngleBins);
        if (turn_apart <= 1 && std::abs(s - peak.second) <= 1)
            kept.push_back(m);
    }
    return kept;
}

// --- WordIndex ----------------------------------------------------------------------------

WordIndex::WordIndex(std::shared_ptr<const Vocabulary> vocabulary)
    : vocabulary_(std::move(vocabulary)) {
    if (!vocabulary_ || vocabulary_->Empty())
        throw std::logic_error("a word index needs a trained vocabulary");
}

// Splits the index's life in two: Add and Finish ask for false, the queries for true. Finish
// therefore works only once.
void WordIndex::RequireFinished(bool finished) const {
    if (finished_ != finished)
        throw std::logic_error(finished ? "the word index is queried before Finish"
                                        : "a page is added to a finished word index");
}

// Stores a page and returns its number, counted from 0 in the order of adding. The points are
// reordered, so point numbers in later matches refer to what PointsOf and ShapesOf return, not to
// the order passed in. A page without points is accepted and still takes a number.
int WordIndex::Add(CompactFeatures features) {
    RequireFinished(false);
    const std::size_t count = features.descriptors.size();
    if (features.points.size() != count || features.shapes.size() != count ||
        (!features.words.empty() && features.words.size() != count))
        throw std::invalid_argument("a page's points, shapes, descriptors and words must pair up");
    // One word out of range makes the whole page's words be computed anew, since words index
    // arrays here and in Finish.
    const Word bound = vocabulary_->WordBound();
    const bool words_known =
        !features.words.empty() && std::all_of(features.words.begin(), features.words.end(),
                                               [&](Word w) { return w < bound; });
    if (!words_known)
        features.words = vocabulary_->WordsOf(features.descriptors);
    // Kept in neighbourhood order, so Match walks a page and a frame side by side.
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::vector<std::uint16_t> neighbourhoods(count);
    for (std::uint32_t i = 0; i < count; ++i)
        neighbourhoods[i] = vocabulary_->NeighbourhoodOf(features.words[i]);
    // Stable, so points of one neighbourhood keep the order they came in and the same page gives
    // the same numbering.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return neighbourhoods[a] < neighbourhoods[b];
    });
    CompactFeatures sorted;
    sorted.neighbourhoods.reserve(count);
    sorted.points.reserve(count);
    sorted.shapes.reserve(count);
    sorted.descriptors.reserve(count);
    sorted.words.reserve(count);
    for (const std::uint32_t i : order) {
        sorted.points.push_back(features.points[i]);
        sorted.shapes.push_back(features.shapes[i]);
        sorted.descriptors.push_back(features.descriptors[i]);
        sorted.words.push_back(features.words[i]);
        sorted.neighbourhoods.push_back(neighbourhoods[i]);
    }
    pages_.push_back(std::move(sorted));
    return PageCount() - 1;
}

void WordIndex::Finish() {
    RequireFinished(false);
    const std::size_t bound = vocabulary_->WordBound();
    // Document frequency: how many pages hold each word.
    std::vector<std::uint32_t> pages_with(bound, 0);
    std::vector<std::uint32_t> keypoints_with(bound, 0);
    std::vector<Word> unique;
    for (const CompactFeatures& page : pages_) {
        unique = page.words;
        std::sort(unique.begin(), unique.end());
        for (std::size_t i = 0; i < unique.size(); ++i) {
            ++keypoints_with[unique[i]];
            // Sorting has put repeats side by side, so a page counts once per word here, while the
            // line above counts every keypoint.
            if (i == 0 || unique[i] != unique[i - 1])
                ++pages_with[unique[i]];
        }
    }
    const double total = static_cast<double>(pages_.size());
    // With 64 pages the limit is 3 + 1 = 4, so a word on 5 pages is dropped. In a smaller
    // collection no word can exceed the limit.
    const std::size_t stop_above = pages_.size() < kStopWordMinPages
                                       ? pages_.size()
                                       : static_cast<std::size_t>(kStopWordShare * total) + 1;
    idf_.assign(bound, 0.f);
    posting_start_.assign(bound + 1, 0);
    for (std::size_t w = 0; w < bound; ++w) {
        if (pages_with[w] == 0 || pages_with[w] > stop_above)
            continue;
        // A word on 4 of 64 pages weighs ln 16, about 2.77. One on every page weighs 0 and gets no
        // postings, so with a single page Candidates returns nothing.
        idf_[w] = static_cast<float>(std::log(total / pages_with[w]));
        if (idf_[w] > 0)
            posting_start_[w + 1] = keypoints_with[w];
    }
    // Counts were stored one place ahead, so after summing, entry w is the start of a word's
    // postings and w + 1 their end: counts 2, 0, 3 become 0, 2, 2, 5.
    for (std::size_t w = 0; w < bound; ++w)
        posting_start_[w + 1] += posting_start_[w];
    postings_.assign(posting_start_[bound], Posting{});
    std::vector<std::uint32_t> filled(posting_start_.begin(), posting_start_.end() - 1);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        const CompactFeatures& page = pages_[p];
        for (std::size_t i = 0; i < page.words.size(); ++i) {
            const Word w = page.words[i];
            // Must be the same test as when counting, or the writes would spill into the next
            // word's slots.
            if (idf_[w] > 0)
                postings_[filled[w]++] = {static_cast<std::uint32_t>(p), page.shapes[i]};
        }
    }
    finished_ = true;
    // A second layout for NearestPages: the descriptors of all pages, grouped by neighbourhood,
    // each with its page and point number. It copies every descriptor, so it is built only when
    // grouping is switched on.
    if (grouped_) {
        const std::size_t count = vocabulary_->NeighbourhoodCount();
        group_start_.assign(count + 1, 0);
        for (const CompactFeatures& page : pages_) {
            for (const std::uint16_t n : page.neighbourhoods)
                ++group_start_[n + 1u];
        }
        for (std::size_t n = 0; n < count; ++n)
            group_start_[n + 1] += group_start_[n];
        grouped_descriptors_.resize(group_start_[count]);
        grouped_points_.resize(group_start_[count]);
        std::vector<std::uint32_t> next(group_start_.begin(), group_start_.end() - 1);
        for (std::size_t p = 0; p < pages_.size(); ++p) {
            const CompactFeatures& page = pages_[p];
            for (std::size_t i = 0; i < page.neighbourhoods.size(); ++i) {
                const std::uint32_t at = next[page.neighbourhoods[i]]++;
                grouped_descriptors_[at] = page.descriptors[i];
                grouped_points_[at] = {static_cast<std::uint32_t>(p),
                                       static_cast<std::uint32_t>(i)};
            }
        }
    }
}

// The span views the index's own storage and must not outlive it. Its order is the one Add set. An
// unknown page throws std::out_of_range, and so does a negative one, which the cast makes huge.
std::span<const cv::Point2f> WordIndex::PointsOf(int page) const {
    return pages_.at(static_cast<std::size_t>(page)).points;
}

std::span<const PointShape> WordIndex::ShapesOf(int page) const {
    return pages_.at(static_cast<std::size_t>(page)).shapes;
}

std::span<const Word> WordIndex::WordsOf(int page) const {
    return pages_.at(static_cast<std::size_t>(page)).words;
}

std::span<const Descriptor> WordIndex::DescriptorsOf(int page) const {
    return pages_.at(static_cast<std::size_t>(page)).descriptors;
}

// Computes the frame's words and groups its points by neighbourhood. Unlike in Add, the points
// stay in the caller's order and only the list of indices is sorted, so frame_point numbers fit
// the caller's keypoints. The vocabulary must be the one the index uses, as words and group
// numbers mean nothing in another.
FrameWords PrepareFrame(const Vocabulary& vocabulary, std::vector<Descriptor> descriptors,
                        std::vector<PointShape> shapes) {
    if (shapes.size() != descriptors.size())
        throw std::invalid_argument("a frame's descriptors and shapes must pair up");
    FrameWords frame;
    frame.descriptors = std::move(descriptors);
    frame.shapes = std::move(shapes);
    frame.words = vocabulary.WordsOf(frame.descriptors);
    frame.by_neighbourhood.resize(frame.words.size());
    for (std::uint32_t i = 0; i < frame.by_neighbourhood.size(); ++i)
        frame.by_neighbourhood[i] = i;
    const auto neighbourhood = [&](std::uint32_t i) {
        return vocabulary.NeighbourhoodOf(frame.words[i]);
    };
    std::stable_sort(
        frame.by_neighbourhood.begin(), frame.by_neighbourhood.end(),
        [&](std::uint32_t a, std::uint32_t b) { return neighbourhood(a) < neighbourhood(b); });
    // One entry more than there are neighbourhoods, so that group n can run from entry n up to
    // entry n + 1 even for the last one.
    frame.group_start.assign(std::size_t{vocabulary.NeighbourhoodCount()} + 1, 0);
    for (const std::uint32_t i : frame.by_neighbourhood)
        ++frame.group_start[std::size_t{neighbourhood(i)} + 1];
    for (std::size_t n = 1; n < frame.group_start.size(); ++n)
        frame.group_start[n] += frame.group_start[n - 1];
    return frame;
}

FrameWords WordIndex::Prepare(std::vector<Descriptor> descriptors,
                              std::vector<PointShape> shapes) const {
    return PrepareFrame(*vocabulary_, std::move(descriptors), std::move(shapes));
}

void ShapeVotes::Add(PointShape frame, PointShape page, float weight) {
    const auto turn = static_cast<std::size_t>((frame.angle - page.angle) & 255) * kTurns / 256;
    // One bin per octave: equal sizes give 64 / 16 = 4 and a frame point twice as large gives 80 /
    // 16 = 5, before the clamp.
    const int octaves = (frame.log_size - page.log_size + 64) / 16;
    const auto scale =
        static_cast<std::size_t>(std::clamp(octaves, 0, static_cast<int>(kScales) - 1));
    turns[turn] += weight;
    scales[scale] += weight;
}

// Takes the best pair of adjacent bins, since a view near a bin border spreads over two; turns
// wrap round, scales do not. The smaller of the two sums counts, so a page must agree on both: 9
// for rotation and 2 for scale score 2.
float ShapeVotes::Score() const {
    float best_turn = 0;
    for (std::size_t b = 0; b < kTurns; ++b)
        best_turn = std::max(best_turn, turns[b] + turns[(b + 1) % kTurns]);
    float best_scale = 0;
    for (std::size_t b = 0; b + 1 < kScales; ++b)
        best_scale = std::max(best_scale, scales[b] + scales[b + 1]);
    return std::min(best_turn, best_scale);
}

// Equal scores go to the lower page number, because partial_sort does not keep the order of equals
// and the result should be repeatable. A negative count gives an empty list.
std::vector<WordCandidate> BestCandidates(std::vector<WordCandidate> candidates, int count) {
    const auto better = [](const WordCandidate& a, const WordCandidate& b) {
        return a.score != b.score ? a.score > b.score : a.page < b.page;
    };
    const auto keep = std::min(candidates.size(), static_cast<std::size_t>(std::max(0, count)));
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep),
                      candidates.end(), better);
    candidates.resize(keep);
    return candidates;
}

std::vector<WordCandidate> WordIndex::Candidates(const FrameWords& frame, int count) const {
    RequireFinished(true);
    std::vector<ShapeVotes> votes(pages_.size());
    for (std::size_t f = 0; f < frame.words.size(); ++f) {
        const Word w = frame.words[f];
        if (w >= idf_.size() || idf_[w] <= 0)
            continue;
        for (std::uint32_t i = posting_start_[w]; i < posting_start_[w + 1]; ++i)
            votes[postings_[i].page].Add(frame.shapes[f], postings_[i].shape, idf_[w]);
    }
    std::vector<WordCandidate> candidates;
    for (std::size_t page = 0; page < votes.size(); ++page) {
        const auto& turns = votes[page].turns;
        // Only positive weights are added, so a page with any vote has a turn above 0; the rest
        // are left out.
        if (std::any_of(turns.begin(), turns.end(), [](float v) { return v > 0; }))
            candidates.push_back({static_cast<int>(page), votes[page].Score()});
    }
    return BestCandidates(std::move(candidates), count);
}

std::vector<WordMatch> WordIndex::Match(int page, const FrameWords& frame, int max_distance,
                                        float ratio) const {
    RequireFinished(true);
    const CompactFeatures& own = pages_.at(static_cast<std::size_t>(page));
    return MatchWithinNeighbourhoods(
        own.descriptors, [&](std::size_t i) { return own.neighbourhoods[i]; }, frame, max_distance,
        ratio);
}

// Compares each frame point with each point of the page, 500 by 500 being 250000 distances, and so
// also finds pairs that fell in different neighbourhoods. Several frame points may match the same
// page point.
std::vector<WordMatch> WordIndex::MatchAll(int page, const FrameWords& frame, int max_distance,
                                           float ratio) const {
    RequireFinished(true);
    const CompactFeatures& own = pages_.at(static_cast<std::size_t>(page));
    std::vector<WordMatch> matches;
    for (std::size_t f = 0; f < frame.descriptors.size(); ++f) {
        const auto point =
            ClearlyNearest(frame.descriptors[f], own.descriptors, max_distance, ratio);
        if (point)
            matches.push_back({static_cast<int>(f), static_cast<int>(*point)});
    }
    return matches;
}

// Gives each frame point to at most one page, the one with the nearest descriptor in the point's
// neighbourhood. The result has a list for every page, empty where nothing matched.
std::vector<std::vector<WordMatch>> WordIndex::NearestPages(const FrameWords& frame,
                                                            int max_distance, float ratio) const {
    RequireFinished(true);
    if (!grouped_)
        throw std::logic_error("NearestPages needs GroupByNeighbourhood before Finish");
    std::vector<std::vector<WordMatch>> by_page(pages_.size());
    const std::size_t count = vocabulary_->NeighbourhoodCount();
    for (std::size_t n = 0; n < count; ++n) {
        for (std::uint32_t g = frame.group_start[n]; g < frame.group_start[n + 1]; ++g) {
            const std::uint32_t f = frame.by_neighbourhood[g];
            const Descriptor& d = frame.descriptors[f];
            int best = std::numeric_limits<int>::max();
            int other = std::numeric_limits<int>::max();  // the nearest of another page
            std::uint32_t best_at = 0;
            for (std::uint32_t i = group_start_[n]; i < group_start_[n + 1]; ++i) {
                const int distance = HammingDistance(d, grouped_descriptors_[i]);
                if (distance >= other)
                    continue;
                if (distance < best) {
                    // The old best becomes the rival only if another page held it. Distances A 40,
                    // B 30, B 25 end with a best of 25 and `other` at 40.
                    if (best != std::numeric_limits<int>::max() &&
                        grouped_points_[best_at].first != grouped_points_[i].first)
                        other = best;
                    best = distance;
                    best_at = i;
                } else if (grouped_points_[i].first != grouped_points_[best_at].first) {
                    other = distance;
                }
            }
            if (best > max_distance)
                continue;
            // Near copies on the same page do not count against it: A 20, A 22, B 50 with a ratio
            // of 0.5 keeps A, as 20 < 25. Without another page in the neighbourhood, the distance
            // alone decides.
            if (other != std::numeric_limits<int>::max() &&
                static_cast<float>(best) >= ratio * static_cast<float>(other))
                continue;
            const auto [page, point] = grouped_points_[best_at];
            by_page[page].push_back({static_cast<int>(f), static_cast<int>(point)});
        }
    }
    return by_page;
}

}  // namespace vision
