#pragma once
// A page's outline taken from the frame itself: the paper's edge against the desk or the
// hand holding it. A fit to the print is exact where the print is, but a page printed only
// in part (a title page, a copyright page, half a page of text) leaves its far corners to be
// carried out over blank paper, where a tenth of a degree of error is pixels at the corner.
// The paper's four edges pin them down.
//
// Each side of a fit's quad is looked at a few pixels either side, in short profiles across
// it; the strongest step of brightness in each profile (all of one sign along the side: paper
// on one side, something else on the other) is placed to a fraction of a pixel, and a line is
// fitted robustly to the steps. A side is only taken when most of its profiles agree on one
// straight line; a side against a background as light as the paper, under a hand, or beside
// another page gives no line and stays where the fit put it.
//
// Pure computation over const inputs.

#include <opencv2/core.hpp>
#include <optional>

#include "vision/target_geometry.h"

namespace vision {

struct OutlineOptions {
    double reach = 4;  // frame pixels either side of a side where its edge may be
    // Grey levels between the two sides of an edge, for a profile to count.
    double min_step = 12;
    // Of a side's profiles, the share that must lie on its line.
    double min_agreeing = 0.6;
};

// `corners` (a page's quad in the 8-bit grey `frame`) moved onto the paper's edges, or none
// when no side shows one. Sides that show none keep their line through `corners`.
std::optional<Corners> RefineOutline(const cv::Mat& frame, const Corners& corners,
                                     const OutlineOptions& options = {});

}  // namespace vision
