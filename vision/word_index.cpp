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

constexpr int kMajorityRounds = 8;
// A word held by more than this share of a large collection's pages tells pages apart no
// better than chance (the print every page has) and would only make queries slow.
constexpr double kStopWordShare = 0.05;
constexpr std::size_t kStopWordMinPages = 64;

constexpr char kMagic[8] = {'L', 'M', 'V', 'O', 'C', 'A', 'B', '1'};

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Take(const std::string& in, std::size_t& at, T& value) {
    if (in.size() - at < sizeof value)
        return false;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

// Centres for k-majority, spread as k-means++ spreads them: each next one is drawn with a
// chance that grows with its distance to the nearest centre already taken.
std::vector<Descriptor> SeedCentres(const std::vector<std::uint32_t>& members,
                                    const std::vector<Descriptor>& sample, int count,
                                    std::mt19937& rng) {
    std::vector<Descriptor> centres;
    std::uniform_int_distribution<std::size_t> any(0, members.size() - 1);
    centres.push_back(sample[members[any(rng)]]);
    std::vector<double> nearest(members.size(), std::numeric_limits<double>::max());
    while (static_cast<int>(centres.size()) < count) {
        double total = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const double d = HammingDistance(sample[members[i]], centres.back());
            nearest[i] = std::min(nearest[i], d * d);
            total += nearest[i];
        }
        if (total <= 0)
            break;  // every member equals a centre already
        double pick = std::uniform_real_distribution<double>(0, total)(rng);
        std::size_t chosen = 0;
        for (; chosen + 1 < members.size(); ++chosen) {
            pick -= nearest[chosen];
            if (pick <= 0)
                break;
        }
        centres.push_back(sample[members[chosen]]);
    }
    return centres;
}

std::size_t Nearest(const Descriptor& d, const std::vector<Descriptor>& centres) {
    std::size_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t c = 0; c < centres.size(); ++c) {
        const int distance = HammingDistance(d, centres[c]);
        if (distance < best_distance) {
            best_distance = distance;
            best = c;
        }
    }
    return best;
}

// The bitwise majority of each cluster, counted through a histogram of byte values (32
// increments per member instead of 256).
std::vector<Descriptor> Majorities(const std::vector<std::uint32_t>& members,
                                   const std::vector<std::size_t>& cluster,
                                   const std::vector<Descriptor>& sample, std::size_t clusters) {
    std::vector<std::uint32_t> histogram(clusters * 32 * 256, 0);
    std::vector<std::uint32_t> sizes(clusters, 0);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Descriptor& d = sample[members[i]];
        std::uint32_t* row = &histogram[cluster[i] * 32 * 256];
        for (std::size_t b = 0; b < 32; ++b)
            ++row[b * 256 + d[b]];
        ++sizes[cluster[i]];
    }
    std::vector<Descriptor> centres(clusters, Descriptor{});
    for (std::size_t c = 0; c < clusters; ++c) {
        for (std::size_t b = 0; b < 32; ++b) {
            const std::uint32_t* counts = &histogram[(c * 32 + b) * 256];
            std::array<std::uint32_t, 8> ones{};
            for (unsigned value = 0; value < 256; ++value) {
                if (counts[value] == 0)
                    continue;
                for (unsigned bit = 0; bit < 8; ++bit) {
                    if (value & (1u << bit))
                        ones[bit] += counts[value];
                }
            }
            std::uint8_t byte = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (2 * ones[bit] > sizes[c])
                    byte = static_cast<std::uint8_t>(byte | (1u << bit));
            }
            centres[c][b] = byte;
        }
    }
    return centres;
}

}  // namespace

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
    if (second != std::numeric_limits<int>::max() &&
        static_cast<float>(best) >= ratio * static_cast<float>(second))
        return std::nullopt;
    return best_at;
}

int HammingDistance(const Descriptor& a, const Descriptor& b) {
    int distance = 0;
    for (std::size_t i = 0; i < 32; i += 8) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        distance += std::popcount(x ^ y);
    }
    return distance;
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

std::vector<Descriptor> EvenSample(const std::vector<const std::vector<Descriptor>*>& pages,
                                   std::size_t size) {
    std::size_t total = 0;
    for (const auto* page : pages)
        total += page->size();
    const double step = std::max(1.0, static_cast<double>(total) / static_cast<double>(size));
    std::vector<Descriptor> sample;
    sample.reserve(std::min(total, size + 1));
    double next = 0;
    std::size_t at = 0;
    for (const auto* page : pages) {
        for (const auto& descriptor : *page) {
            if (static_cast<double>(at++) >= next) {
                sample.push_back(descriptor);
                next += step;
            }
        }
    }
    return sample;
}

PointShape ShapeOf(const cv::KeyPoint& keypoint) {
    const double turn = std::fmod(std::max(0.0, double{keypoint.angle}), 360.0) / 360.0;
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
    constexpr int kScaleBins = 33;
    const auto bins_of = [&](const WordMatch& m) {
        const PointShape& f = frame[static_cast<std::size_t>(m.frame_point)];
        const PointShape& p = page[static_cast<std::size_t>(m.page_point)];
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
        const int turn_apart = std::min((a - peak.first + kAngleBins) % kAngleBins,
                                        (peak.first - a + kAngleBins) % kAngleBins);
        if (turn_apart <= 1 && std::abs(s - peak.second) <= 1)
            kept.push_back(m);
    }
    return kept;
}

// --- Vocabulary ---------------------------------------------------------------------------

Vocabulary Vocabulary::Train(const std::vector<Descriptor>& sample, std::uint32_t seed) {
    Vocabulary vocabulary;
    vocabulary.nodes_.push_back({});
    vocabulary.centres_.push_back({});
    std::vector<std::uint32_t> members(sample.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        members[i] = static_cast<std::uint32_t>(i);
    vocabulary.Split(0, members, 0, sample, seed);
    vocabulary.Link();
    return vocabulary;
}

void Vocabulary::Link() {
    // Children come after their parents, so one pass sees every parent first.
    std::vector<int> depth(nodes_.size(), 0);
    neighbourhood_.assign(nodes_.size(), 0);
    neighbourhood_count_ = 0;
    for (Word node = 0; node < nodes_.size(); ++node) {
        const bool leaf = nodes_[node].child_count == 0;
        if (depth[node] == kNeighbourhoodDepth || (depth[node] < kNeighbourhoodDepth && leaf))
            neighbourhood_[node] = neighbourhood_count_++;
        for (Word child = nodes_[node].first_child;
             child < nodes_[node].first_child + nodes_[node].child_count; ++child) {
            depth[child] = depth[node] + 1;
            neighbourhood_[child] = neighbourhood_[node];
        }
    }
}

void Vocabulary::Split(std::uint32_t node, std::vector<std::uint32_t>& members, int depth,
                       const std::vector<Descriptor>& sample, std::uint32_t& seed) {
    if (depth >= kDepth || members.size() <= static_cast<std::size_t>(kBranching))
        return;
    std::mt19937 rng(seed++);
    std::vector<Descriptor> centres = SeedCentres(members, sample, kBranching, rng);
    if (centres.size() < 2)
        return;
    std::vector<std::size_t> cluster(members.size(), 0);
    for (int round = 0; round < kMajorityRounds; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::size_t nearest = Nearest(sample[members[i]], centres);
            moved |= nearest != cluster[i] || round == 0;
            cluster[i] = nearest;
        }
        if (!moved)
            break;
        centres = Majorities(members, cluster, sample, centres.size());
    }
    // Members of each cluster, empty clusters dropped.
    std::vector<std::vector<std::uint32_t>> parts(centres.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        parts[cluster[i]].push_back(members[i]);
    members.clear();
    members.shrink_to_fit();
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < parts.size(); ++c) {
        if (!parts[c].empty())
            kept.push_back(c);
    }
    if (kept.size() < 2)
        return;  // the members cannot be told apart any further
    const auto first = static_cast<std::uint32_t>(nodes_.size());
    nodes_[node] = {first, static_cast<std::uint32_t>(kept.size())};
    for (const std::size_t c : kept) {
        nodes_.push_back({});
        centres_.push_back(centres[c]);
    }
    for (std::size_t k = 0; k < kept.size(); ++k)
        Split(first + static_cast<std::uint32_t>(k), parts[kept[k]], depth + 1, sample, seed);
}

int Vocabulary::LeafCount() const {
    return static_cast<int>(std::count_if(nodes_.begin(), nodes_.end(),
                                          [](const Node& n) { return n.child_count == 0; }));
}

Word Vocabulary::WordOf(const Descriptor& descriptor) const {
    Word node = 0;
    while (nodes_[node].child_count > 0) {
        const Node& parent = nodes_[node];
        Word best = parent.first_child;
        int best_distance = std::numeric_limits<int>::max();
        for (Word child = parent.first_child; child < parent.first_child + parent.child_count;
             ++child) {
            const int distance = HammingDistance(descriptor, centres_[child]);
            if (distance < best_distance) {
                best_distance = distance;
                best = child;
            }
        }
        node = best;
    }
    return node;
}

std::vector<Word> Vocabulary::WordsOf(const std::vector<Descriptor>& descriptors) const {
    std::vector<Word> words;
    words.reserve(descriptors.size());
    for (const auto& d : descriptors)
        words.push_back(WordOf(d));
    return words;
}

std::string Vocabulary::Serialise() const {
    std::string out(kMagic, sizeof kMagic);
    Put(out, static_cast<std::uint32_t>(nodes_.size()));
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Put(out, nodes_[i].first_child);
        Put(out, nodes_[i].child_count);
        out.append(reinterpret_cast<const char*>(centres_[i].data()), 32);
    }
    return out;
}

std::optional<Vocabulary> Vocabulary::Parse(const std::string& bytes) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    std::size_t at = sizeof kMagic;
    std::uint32_t count = 0;
    if (!Take(bytes, at, count) || count == 0 || (bytes.size() - at) / 40 != count ||
        (bytes.size() - at) % 40 != 0)
        return std::nullopt;
    Vocabulary vocabulary;
    vocabulary.nodes_.resize(count);
    vocabulary.centres_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Node& node = vocabulary.nodes_[i];
        Take(bytes, at, node.first_child);
        Take(bytes, at, node.child_count);
        Take(bytes, at, vocabulary.centres_[i]);
        // Children come after their parent, so a walk down always ends.
        const bool leaf = node.child_count == 0;
        if (!leaf && (node.first_child <= i || node.first_child > count ||
                      node.child_count > count - node.first_child))
            return std::nullopt;
    }
    vocabulary.Link();
    return vocabulary;
}

// --- WordIndex ----------------------------------------------------------------------------

WordIndex::WordIndex(std::shared_ptr<const Vocabulary> vocabulary)
    : vocabulary_(std::move(vocabulary)) {
    if (!vocabulary_ || vocabulary_->Empty())
        throw std::logic_error("a word index needs a trained vocabulary");
}

void WordIndex::RequireFinished(bool finished) const {
    if (finished_ != finished)
        throw std::logic_error(finished ? "the word index is queried before Finish"
                                        : "a page is added to a finished word index");
}

int WordIndex::Add(CompactFeatures features) {
    RequireFinished(false);
    const std::size_t count = features.descriptors.size();
    if (features.points.size() != count || features.shapes.size() != count ||
        (!features.words.empty() && features.words.size() != count))
        throw std::invalid_argument("a page's points, shapes, descriptors and words must pair up");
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
            if (i == 0 || unique[i] != unique[i - 1])
                ++pages_with[unique[i]];
        }
    }
    const double total = static_cast<double>(pages_.size());
    const std::size_t stop_above = pages_.size() < kStopWordMinPages
                                       ? pages_.size()
                                       : static_cast<std::size_t>(kStopWordShare * total) + 1;
    idf_.assign(bound, 0.f);
    posting_start_.assign(bound + 1, 0);
    for (std::size_t w = 0; w < bound; ++w) {
        if (pages_with[w] == 0 || pages_with[w] > stop_above)
            continue;
        idf_[w] = static_cast<float>(std::log(total / pages_with[w]));
        if (idf_[w] > 0)
            posting_start_[w + 1] = keypoints_with[w];
    }
    for (std::size_t w = 0; w < bound; ++w)
        posting_start_[w + 1] += posting_start_[w];
    postings_.assign(posting_start_[bound], Posting{});
    std::vector<std::uint32_t> filled(posting_start_.begin(), posting_start_.end() - 1);
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        const CompactFeatures& page = pages_[p];
        for (std::size_t i = 0; i < page.words.size(); ++i) {
            const Word w = page.words[i];
            if (idf_[w] > 0)
                postings_[filled[w]++] = {static_cast<std::uint32_t>(p), page.shapes[i]};
        }
    }
    finished_ = true;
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

std::vector<WordCandidate> WordIndex::Candidates(const FrameWords& frame, int count) const {
    RequireFinished(true);
    // Per page, the idf of its shared words by turn (12 bins of 30 degrees) and by scale (8
    // bins of an octave); a page's score is the weaker of its best turn and its best scale,
    // each over two neighbouring bins.
    constexpr std::size_t kTurns = 12;
    constexpr std::size_t kScales = 8;
    struct Votes {  // one page's, together in memory: one cache line or two per vote
        std::array<float, kTurns> turns{};
        std::array<float, kScales> scales{};
    };
    std::vector<Votes> votes(pages_.size());
    for (std::size_t f = 0; f < frame.words.size(); ++f) {
        const Word w = frame.words[f];
        if (w >= idf_.size() || idf_[w] <= 0)
            continue;
        const float weight = idf_[w];
        const PointShape& here = frame.shapes[f];
        for (std::uint32_t i = posting_start_[w]; i < posting_start_[w + 1]; ++i) {
            const Posting& posting = postings_[i];
            const auto turn =
                static_cast<std::size_t>((here.angle - posting.shape.angle) & 255) * kTurns / 256;
            const int octaves = (here.log_size - posting.shape.log_size + 64) / 16;
            const auto scale =
                static_cast<std::size_t>(std::clamp(octaves, 0, static_cast<int>(kScales) - 1));
            Votes& page = votes[posting.page];
            page.turns[turn] += weight;
            page.scales[scale] += weight;
        }
    }
    std::vector<WordCandidate> candidates;
    for (std::size_t page = 0; page < votes.size(); ++page) {
        const Votes& v = votes[page];
        float best_turn = 0;
        for (std::size_t b = 0; b < kTurns; ++b)
            best_turn = std::max(best_turn, v.turns[b] + v.turns[(b + 1) % kTurns]);
        if (best_turn <= 0)
            continue;
        float best_scale = 0;
        for (std::size_t b = 0; b + 1 < kScales; ++b)
            best_scale = std::max(best_scale, v.scales[b] + v.scales[b + 1]);
        candidates.push_back({static_cast<int>(page), std::min(best_turn, best_scale)});
    }
    const auto better = [](const WordCandidate& a, const WordCandidate& b) {
        return a.score != b.score ? a.score > b.score : a.page < b.page;
    };
    const auto keep = std::min(candidates.size(), static_cast<std::size_t>(std::max(0, count)));
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep),
                      candidates.end(), better);
    candidates.resize(keep);
    return candidates;
}

std::vector<WordMatch> WordIndex::Match(int page, const FrameWords& frame, int max_distance,
                                        float ratio) const {
    RequireFinished(true);
    const CompactFeatures& own = pages_.at(static_cast<std::size_t>(page));
    return MatchWithinNeighbourhoods(
        own.descriptors, [&](std::size_t i) { return own.neighbourhoods[i]; }, frame, max_distance,
        ratio);
}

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
