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
constexpr std::size_t kStopWordMinPages = 64;

std::filesystem::path SegmentFile(const std::filesystem::path& folder, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "segment-%06d.seg", number);
    return folder / name;
}

// Segment numbers present in the folder, in order.
std::vector<int> SegmentNumbers(const std::filesystem::path& folder) {
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        int number = 0;
        char tail = 0;
        if (name.size() == 18 &&
            std::sscanf(name.c_str(), "segment-%6d.se%c", &number, &tail) == 2 && tail == 'g')
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// One query's votes, kept per thread and cleared page by page after use, so that a query over
// a million pages touches only the pages its words name.
struct VoteBoard {
    std::vector<std::int32_t> slot;  // by page; -1: no votes yet
    std::vector<ShapeVotes> votes;
    std::vector<int> pages;  // of votes, in order
    ShapeVotes& For(int page) {
        std::int32_t& at = slot[static_cast<std::size_t>(page)];
        if (at < 0) {
            at = static_cast<std::int32_t>(votes.size());
            votes.emplace_back();
            pages.push_back(page);
        }
        return votes[static_cast<std::size_t>(at)];
    }
    void Clear() {
        for (const int page : pages)
            slot[static_cast<std::size_t>(page)] = -1;
        votes.clear();
        pages.clear();
    }
};

}  // namespace

SegmentedIndex::SegmentedIndex(std::shared_ptr<const Vocabulary> vocabulary)
    : vocabulary_(std::move(vocabulary)) {
    if (!vocabulary_ || vocabulary_->Empty())
        throw std::logic_error("a segmented index needs a trained vocabulary");
}

SegmentedIndex SegmentedIndex::Open(const std::filesystem::path& folder,
                                    std::shared_ptr<const Vocabulary> vocabulary) {
    SegmentedIndex index(std::move(vocabulary));
    const std::uint64_t digest = VocabularyDigest(*index.vocabulary_);
    for (const int number : SegmentNumbers(folder)) {
        auto segment =
            IndexSegment::Open(SegmentFile(folder, number), digest, index.vocabulary_->WordBound());
        if (!segment)
            continue;
        index.first_page_.push_back(index.page_count_);
        index.page_count_ += segment->PageCount();
        index.segments_.push_back(std::move(*segment));
    }
    index.shown_.assign(static_cast<std::size_t>(index.page_count_), true);
    index.ShowLatestOfEachName();
    index.WeighWords();
    return index;
}

void SegmentedIndex::Add(const std::filesystem::path& folder, const Vocabulary& vocabulary,
                         std::vector<SegmentPage> pages) {
    std::filesystem::create_directories(folder);
    const auto numbers = SegmentNumbers(folder);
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
    std::sort(by_name.begin(), by_name.end());
    for (std::size_t i = 0; i + 1 < by_name.size(); ++i) {
        // Within one hash, an earlier page whose name a later one repeats is replaced.
        for (std::size_t j = i + 1; j < by_name.size() && by_name[j].first == by_name[i].first;
             ++j) {
            if (NameOf(by_name[j].second) == NameOf(by_name[i].second)) {
                shown_[static_cast<std::size_t>(by_name[i].second)] = false;
                break;
            }
        }
    }
}

void SegmentedIndex::WeighWords() {
    const Word bound = vocabulary_->WordBound();
    std::vector<std::uint32_t> pages_with(bound, 0);
    for (const IndexSegment& segment : segments_) {
        const auto counts = segment.PagesWithWord();
        for (Word w = 0; w < bound; ++w)
            pages_with[w] += counts[w];
    }
    const auto total = static_cast<std::size_t>(page_count_);
    const std::size_t stop_above =
        total < kStopWordMinPages ? total
                                  : static_cast<std::size_t>(kStopWordShare * double(total)) + 1;
    idf_.assign(bound, 0.f);
    for (Word w = 0; w < bound; ++w) {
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
        points.emplace_back(static_cast<float>(p.x * picture.width / 65535.0),
                            static_cast<float>(p.y * picture.height / 65535.0));
    }
    return points;
}

std::span<const PointShape> SegmentedIndex::ShapesOf(int page) const {
    const auto [segment, local] = Locate(page);
    return segment->ShapesOf(local);
}

FrameWords SegmentedIndex::Prepare(std::vector<Descriptor> descriptors,
                                   std::vector<PointShape> shapes) const {
    return PrepareFrame(*vocabulary_, std::move(descriptors), std::move(shapes));
}

std::vector<WordCandidate> SegmentedIndex::Candidates(const FrameWords& frame, int count) const {
    thread_local VoteBoard board;
    if (board.slot.size() < static_cast<std::size_t>(page_count_))
        board.slot.resize(static_cast<std::size_t>(page_count_), -1);
    for (std::size_t f = 0; f < frame.words.size(); ++f) {
        const Word w = frame.words[f];
        if (w >= idf_.size() || idf_[w] <= 0)
            continue;
        const float weight = idf_[w];
        const PointShape& here = frame.shapes[f];
        for (std::size_t s = 0; s < segments_.size(); ++s) {
            const auto pages = segments_[s].PostingPages(w);
            const auto shapes = segments_[s].PostingShapes(w);
            const int first = first_page_[s];
            const int in_segment = segments_[s].PageCount();
            for (std::size_t i = 0; i < pages.size(); ++i) {
                if (pages[i] >= in_segment)
                    continue;  // a damaged posting names no page
                const int page = first + pages[i];
                if (!shown_[static_cast<std::size_t>(page)])
                    continue;
                board.For(page).Add(here, shapes[i], weight);
            }
        }
    }
    std::vector<WordCandidate> candidates;
    candidates.reserve(board.pages.size());
    for (std::size_t i = 0; i < board.pages.size(); ++i)
        candidates.push_back({board.pages[i], board.votes[i].Score()});
    board.Clear();
    return BestCandidates(std::move(candidates), count);
}

std::vector<WordMatch> SegmentedIndex::Match(int page, const FrameWords& frame, int max_distance,
                                             float ratio) const {
    const auto [segment, local] = Locate(page);
    const auto neighbourhoods = segment->NeighbourhoodsOf(local);
    return MatchWithinNeighbourhoods(
        segment->DescriptorsOf(local), [&](std::size_t i) { return neighbourhoods[i]; }, frame,
        max_distance, ratio);
}

}  // namespace vision
