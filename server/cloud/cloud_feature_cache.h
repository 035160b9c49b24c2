#pragma once
// The data folder's store of what cloud recognition derives from the collection, so that a
// restart computes nothing:
//
//   <cache>/<target>.features  a page's features, keyed by the SHA-256 of its picture's
//                              bytes, and its words under the vocabulary they were found with
//   <cache>/vocabulary.bin     the vocabulary and how many pages it was trained on
//
// Binary files in this machine's byte order (the cache is the machine's own). A missing,
// damaged or stale file reads as nothing, and the caller recomputes it; every file is written
// beside its place and renamed over it, so a crash never leaves a torn one.
//
// Not for: reading the collection's descriptions or pictures (cloud_collection.h).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "vision/word_index.h"

namespace server {

struct CachedPageFeatures {
    cv::Size picture_size;
    vision::CompactFeatures features;
    std::string words_vocabulary;  // the id of the vocabulary of features.words; "" = none
};

// The page's features when the cache holds them for a picture of this digest.
std::optional<CachedPageFeatures> ReadPageFeatures(const std::filesystem::path& file,
                                                   const std::string& picture_digest);
void WritePageFeatures(const std::filesystem::path& file, const std::string& picture_digest,
                       const CachedPageFeatures& page);

struct CachedVocabulary {
    std::shared_ptr<const vision::Vocabulary> vocabulary;
    std::string id;  // names this vocabulary in page files
    int trained_on_pages = 0;
};

std::optional<CachedVocabulary> ReadVocabulary(const std::filesystem::path& file);
// Stores it and returns it with its id.
CachedVocabulary WriteVocabulary(const std::filesystem::path& file,
                                 std::shared_ptr<const vision::Vocabulary> vocabulary,
                                 int trained_on_pages);

}  // namespace server
