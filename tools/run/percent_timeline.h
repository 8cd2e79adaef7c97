#pragma once

#include <cstddef>
#include <vector>

namespace vkt::tools {

// A run's percentages over time, for a chart: bounded whatever the test writes. When full, every
// other point goes and only every second one after is kept, so the points stay spread over the
// whole run; the latest is always there.
class PercentTimeline {
 public:
  struct Point {
    double seconds = 0;  // since the run's start
    unsigned percent = 0;
  };
  static constexpr std::size_t kMaxPoints = 256;

  void add(double seconds, unsigned percent) {
    latest_ = Point{seconds, percent};
    haveLatest_ = true;
    if (offered_++ % stride_ != 0) return;
    if (kept_.size() == kMaxPoints) {
      std::size_t half = 0;
      for (std::size_t i = 0; i < kept_.size(); i += 2) kept_[half++] = kept_[i];
      kept_.resize(half);
      stride_ *= 2;
      if ((offered_ - 1) % stride_ != 0) return;
    }
    kept_.push_back(latest_);
  }

  // The kept points in time order, the latest last.
  std::vector<Point> points() const {
    std::vector<Point> result = kept_;
    if (haveLatest_ && (result.empty() || result.back().seconds != latest_.seconds ||
                        result.back().percent != latest_.percent))
      result.push_back(latest_);
    return result;
  }

 private:
  std::vector<Point> kept_;
  Point latest_;
  bool haveLatest_ = false;
  std::size_t offered_ = 0;
  std::size_t stride_ = 1;
};

}  // namespace vkt::tools
