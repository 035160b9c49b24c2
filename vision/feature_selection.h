#pragma once
// Which of a page's keypoints are worth keeping in a device database of bounded size. A page
// of print yields far more keypoints than a camera can tell apart: the same letter shapes
// repeat all over it, and fine print is gone at a distance or under blur. The page is drawn
// as a camera would see it in a fixed set of views (turned, tilted, far and near, some
// blurred), each view goes through the same frame features as detection, and a page keypoint
// scores once for every view where a frame keypoint lands within a few pixels of where it
// should and names it, unambiguously among the page's own descriptors, as its nearest. The
// best scorers are kept, spread over the page so that every part of it keeps some, with the
// strongest of the rest filling the budget.
//
// Deterministic: the same picture and features give the same selection.

#include <opencv2/core.hpp>

#include "vision/page_features.h"

namespace vision {

// A keypoint budget that keeps the features of a page near 20 KB.
constexpr int kSelectedPageFeatures = 400;

// Up to `keep` of `all` (the page's features, in `grey_picture`'s pixels), in their order in
// `all`. Fewer than `keep` features are returned as they are.
PageFeatures SelectDistinctiveFeatures(const cv::Mat& grey_picture, const PageFeatures& all,
                                       int keep = kSelectedPageFeatures);

}  // namespace vision
