/*
 * Builds a tree of descriptor clusters and turns a 32-byte descriptor into a word by walking down
 * that tree. Train starts from a lone root, Split appends children depth first, and Link then
 * numbers the neighbourhoods. Parse rebuilds the same arrays from Serialise's bytes and also ends
 * with Link, since neighbourhoods are not stored. Nodes and centres are parallel arrays, and a
 * node's number doubles as its word, so node order must survive storage. Siblings lie side by side
 * and after their parent, which Link, WordOf and Parse rely on.
 */
#include "vision/vocabulary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <random>

namespace vision {
namespace {

constexpr int kMajorityRounds = 8;

constexpr char kMagic[8] = {'L', 'M', 'V', 'O', 'C', 'A', 'B', '1'};

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads one value and moves `at` past it, or returns false and changes neither when too few bytes
// remain. `at` must not exceed the size, or the unsigned subtraction wraps.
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
    // Needs at least one member, as size() - 1 would wrap; Split calls this with more than
    // kBranching.
    std::uniform_int_distribution<std::size_t> any(0, members.size() - 1);
    centres.push_back(sample[members[any(rng)]]);
    std::vector<double> nearest(members.size(), std::numeric_limits<double>::max());
    while (static_cast<int>(centres.size()) < count) {
        double total = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const double d = HammingDistance(sample[members[i]], centres.back());
            // Only the newest centre needs comparing, because `nearest` already holds the least
            // squared distance to the earlier ones.
            nearest[i] = std::min(nearest[i], d * d);
            total += nearest[i];
        }
        if (total <= 0)
            break;  // every member equals a centre already
        // Each member owns a stretch as long as its squared distance, and the pick falls into one
        // of them. With stretches 0, 4 and 16 and a pick of 10, the first two leave 6, so the
        // third is taken.
        double pick = std::uniform_real_distribution<double>(0, total)(rng);
        std::size_t chosen = 0;
        // Ends on the last member at the latest, so rounding in the subtractions cannot run past
        // the list.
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
                // A tie clears the bit: 2 of 4 members gives 4 > 4, which is false, while 3 of 5
                // gives 6 > 5. A cluster without members therefore gets an all-zero centre.
                if (2 * ones[bit] > sizes[c])
                    byte = static_cast<std::uint8_t>(byte | (1u << bit));
            }
            centres[c][b] = byte;
        }
    }
    return centres;
}

}  // namespace

// Counts differing bits, 0 to 256, eight bytes at a time. The memcpy avoids any alignment demand
// on the arrays, and byte order does not matter because both sides are loaded alike.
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

std::vector<Descriptor> EvenSample(const std::vector<const std::vector<Descriptor>*>& pages,
                                   std::size_t size) {
    std::size_t total = 0;
    for (const auto* page : pages)
        total += page->size();
    // 10 descriptors and a size of 4 give a step of 2.5, which takes numbers 0, 3, 5 and 8. The
    // step is at least 1, so a small collection is taken whole.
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

// An empty sample still gives a root, which is then the only leaf and the word of every
// descriptor.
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

// Gives a number to each node at kNeighbourhoodDepth and to each leaf above it; deeper nodes take
// over their ancestor's. A trained tree has at most 10 * 10 * 10 = 1000 of them, which fits 16
// bits.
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
    // The seed is shared by reference, so each split draws from its own sequence, and the fixed
    // depth-first order makes the tree repeatable.
    std::mt19937 rng(seed++);
    std::vector<Descriptor> centres = SeedCentres(members, sample, kBranching, rng);
    if (centres.size() < 2)
        return;
    std::vector<std::size_t> cluster(members.size(), 0);
    for (int round = 0; round < kMajorityRounds; ++round) {
        bool moved = false;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const std::size_t nearest = Nearest(sample[members[i]], centres);
            // The first round counts as a move even for members that stay in cluster 0, so the
            // drawn seeds are replaced by majorities at least once.
            moved |= nearest != cluster[i] || round == 0;
            cluster[i] = nearest;
        }
        if (!moved)
            break;
        // Whichever way the loop ends, the centres are the majorities of the final clusters.
        centres = Majorities(members, cluster, sample, centres.size());
    }
    // Members of each cluster, empty clusters dropped.
    std::vector<std::vector<std::uint32_t>> parts(centres.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        parts[cluster[i]].push_back(members[i]);
    // Frees this list before the recursion, since the parts now hold the same numbers.
    members.clear();
    members.shrink_to_fit();
    std::vector<std::size_t> kept;
    for (std::size_t c = 0; c < parts.size(); ++c) {
        if (!parts[c].empty())
            kept.push_back(c);
    }
    if (kept.size() < 2)
        return;  // the members cannot be told apart any further
    // All children are appended before the first one is split, which keeps siblings contiguous.
    // Nodes are addressed by index because push_back may move the array.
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

// Takes the nearest child at each level and does not turn back, so the leaf need not be the
// nearest of all. In a trained tree this costs at most 6 * 10 = 60 distances. Needs a root, so the
// vocabulary must not be empty.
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

// Writes eight magic bytes and a 4-byte count, then 40 bytes per node: 4 for first_child, 4 for
// child_count and 32 for the centre.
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
    // The count is checked against the bytes left before anything is allocated, and by division,
    // so a huge count can neither overflow nor claim memory.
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
        // first_child is compared with count before the subtraction, which would wrap otherwise.
        // With 11 nodes, a first_child of 1 allows up to 10 children.
        if (!leaf && (node.first_child <= i || node.first_child > count ||
                      node.child_count > count - node.first_child))
            return std::nullopt;
    }
    vocabulary.Link();
    return vocabulary;
}

}  // namespace vision
