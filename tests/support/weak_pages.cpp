/*
 * Each function builds a new image of the input's size and leaves the input as it was.
 */
#include "tests/support/weak_pages.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

namespace test_support {

cv::Mat HeaderOnly(const cv::Mat& page) {
    cv::Mat sparse(page.size(), CV_8U, cv::Scalar(245));
    const cv::Rect strip(0, 0, page.cols, page.rows / 8);
    page(strip).copyTo(sparse(strip));
    return sparse;
}

cv::Mat Faded(const cv::Mat& page) {
    cv::Mat faded;
    cv::GaussianBlur(page, faded, cv::Size(), 5);
    // Maps grey g to 0.25 * g + 180, so black becomes 180 and white about 244.
    faded.convertTo(faded, CV_8U, 0.25, 180);
    return faded;
}

cv::Mat Tiled(const cv::Mat& page) {
    // A 600 x 800 page gives a side of 100, hence 6 columns and 8 rows of cells.
    const int side = std::min(page.cols, page.rows) / 6;
    const cv::Mat patch =
        page(cv::Rect((page.cols - side) / 2, (page.rows - side) / 2, side, side));
    cv::Mat tiled(page.size(), CV_8U);
    for (int y = 0; y < page.rows; y += side) {
        for (int x = 0; x < page.cols; x += side) {
            // Cells at the right and bottom edges are cut to fit, and the patch with them.
            const cv::Rect cell(x, y, std::min(side, page.cols - x), std::min(side, page.rows - y));
            patch(cv::Rect(0, 0, cell.width, cell.height)).copyTo(tiled(cell));
        }
    }
    return tiled;
}

}  // namespace test_support
