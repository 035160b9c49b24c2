/*
 * Smooths the value's speed first, then uses it to set the cut-off for smoothing the value itself.
 */
#include "vision/one_euro_filter.h"

#include <cmath>
#include <numbers>

namespace vision {
namespace {

double Alpha(double cutoff, double dt) {
    // A cut-off of 1 Hz at 30 frames a second gives a weight of about 0.17 to the new sample.
    const double tau = 1.0 / (2.0 * std::numbers::pi * cutoff);
    return 1.0 / (1.0 + tau / dt);
}

}  // namespace

double OneEuroFilter::Filter(double value, double time) {
    if (!started_ || time <= time_) {
        // A repeated time returns the last value, as dt would be zero; an earlier one starts
        // afresh from `value`.
        const bool restart = !started_ || time < time_;
        started_ = true;
        if (restart) {
            value_ = value;
            derivative_ = 0;
        }
        time_ = time;
        return value_;
    }
    const double dt = time - time_;
    const double derivative = (value - value_) / dt;
    derivative_ += Alpha(derivative_cutoff_, dt) * (derivative - derivative_);
    const double cutoff = min_cutoff_ + beta_ * std::abs(derivative_);
    value_ += Alpha(cutoff, dt) * (value - value_);
    time_ = time;
    return value_;
}

}  // namespace vision
