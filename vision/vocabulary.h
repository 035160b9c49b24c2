#pragma once
// The vocabulary of binary words that the word index (word_index.h) and the cloud's index on
// disk (segmented_index.h) turn ORB descriptors into.
//
// The vocabulary is a tree of k-majority clusters (k-means under Hamming distance, centres
// the bitwise majority of their members), trained once on a sample of descriptors and stored
// with Serialise / Parse; a word is a leaf of the tree.
//
// Not for: finding pages (word_index.h, segmented_index.h).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vision {

using Descriptor = std::array<std::uint8_t, 32>;
using Word = std::uint32_t;

int HammingDistance(const Descriptor& a, const Descriptor& b);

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

}  // namespace vision
