#pragma once
// One camera frame's image pyramid, built once per frame and shared by everything that looks
// at the frame: the flow tracker follows points from the previous frame's pyramid to this one,
// and the detector finds its features on the pyramid's own copy of the frame. Each level keeps a
// border as wide as the flow window, as OpenCV's pyramidal optical flow needs, and (for the flow
// tracker) the level's derivatives.
//
// Build reuses the pyramid's own storage when the frame size stays the same, so a frame loop
// that keeps a few pyramids and takes turns allocates nothing per frame. Once built, a pyramid
// is only read, so other threads may read it while nobody builds it again (PyramidPool).

#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

namespace vision {

// The window of the pyramidal optical flow, in pixels of every level, and the number of
// levels above the frame itself.
inline const cv::Size kFlowWindow(15, 15);
constexpr int kFlowLevels = 3;

enum class FlowDerivatives { No, Yes };

class FramePyramid {
  public:
    // Copies `grey` (8-bit) into level 0 and builds the levels above it.
    void Build(const cv::Mat& grey, FlowDerivatives derivatives = FlowDerivatives::Yes);

    bool Empty() const { return levels_.empty(); }
    cv::Size Size() const { return Empty() ? cv::Size() : levels_[0].size(); }
    // The frame itself (level 0).
    const cv::Mat& Image() const { return levels_[0]; }
    bool HasDerivatives() const { return step_ == 2; }
    // The frame halved `level` times (0: the frame itself), for level < LevelCount().
    int LevelCount() const { return static_cast<int>(levels_.size()) / step_; }
    const cv::Mat& Level(int level) const {
        return levels_[static_cast<std::size_t>(level * step_)];
    }
    // As cv::calcOpticalFlowPyrLK takes a pyramid: image, derivatives, image, ... when built
    // with derivatives.
    const std::vector<cv::Mat>& ForFlow() const { return levels_; }

  private:
    std::vector<cv::Mat> levels_;
    int step_ = 2;  // 2 when derivatives sit between the images
};

// Octaves of a picture for finding features at every distance: `grey` scaled by `first_scale`
// (area-averaged when reduced, interpolated when enlarged, itself at 1), then halved again and
// again, each half anti-aliased (cv::pyrDown). visit(level, scale) sees each, `scale` being the
// level's size as a multiple of `grey`'s, as long as it returns true.
void ForEachOctave(const cv::Mat& grey, double first_scale,
                   const std::function<bool(const cv::Mat& level, double scale)>& visit);

// Pyramids handed out in turn: one that nobody else holds any more (not the previous frame,
// not a detection job) is built again in place.
class PyramidPool {
  public:
    std::shared_ptr<const FramePyramid> Build(const cv::Mat& grey);

  private:
    std::vector<std::shared_ptr<FramePyramid>> pyramids_;
};

}  // namespace vision
