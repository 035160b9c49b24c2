#pragma once
// The one-euro filter: a low-pass whose cut-off rises with speed, so a still page holds still
// and a moving one follows without lag. One filter smooths one value; times in seconds.

namespace vision {

class OneEuroFilter {
  public:
    OneEuroFilter(double min_cutoff = 1.0, double beta = 0.02, double derivative_cutoff = 1.0)
        : min_cutoff_(min_cutoff), beta_(beta), derivative_cutoff_(derivative_cutoff) {}

    double Filter(double value, double time);
    void Reset() { started_ = false; }

  private:
    double min_cutoff_;
    double beta_;
    double derivative_cutoff_;
    bool started_ = false;
    double value_ = 0;
    double derivative_ = 0;
    double time_ = 0;
};

}  // namespace vision
