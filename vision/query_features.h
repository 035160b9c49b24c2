#pragma once
// Keypoints of a camera frame sent for recognition among very many pages, made to meet the
// features those pages are indexed with. A collection keeps only the coarser keypoints of each
// page (titles, figures, blocks of print), so the frame is looked at in octaves, each with its
// own share of the keypoints: an ORB pyramid over the whole frame gives most of its keypoints
// to the finest level, fine print that no page in the index keeps. The frame is first enlarged
// (a page at a tenth of a small frame shows its layout only a few pixels across), and each
// octave is the anti-aliased half of the one before, as the page's own octaves are.
//
// Pure computation on OpenCV matrices; keypoints come back in the frame's own pixels.

#include <opencv2/core.hpp>

#include "vision/page_features.h"

namespace vision {

struct QueryOctaves {
    double first_scale = 2.0;  // the first octave's size, as a multiple of the frame's
    int octaves = 4;
    int min_side = 64;  // an octave smaller than this across is not looked at
};

// Up to `max_points` keypoints (8-bit grey frame), shared evenly among the octaves.
PageFeatures ExtractQueryFeatures(const cv::Mat& grey_frame, int max_points,
                                  const QueryOctaves& octaves = {});

}  // namespace vision
