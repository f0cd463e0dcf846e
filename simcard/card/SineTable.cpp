#include "SineTable.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace simcard {

const SineTable &SineTable::instance() {
  static const SineTable table;
  return table;
}

SineTable::SineTable() {
  for (std::size_t k = 0; k <= kSteps; ++k) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(k) /
                         static_cast<double>(kSteps);
    sin_[k] = std::sin(angle);
    cos_[k] = std::cos(angle);
  }
}

double SineTable::ofTurn(double turn) const {
  // The nearest step k, and the angle d from it: |d| <= pi / kSteps, where
  // the series below are exact to far beyond a double's precision. (Only
  // multiplications: a division would cost as much as all the rest.)
  constexpr double kRadiansPerStep = 2 * std::numbers::pi / kSteps;
  constexpr double kSixth = 1.0 / 6, kTwentieth = 1.0 / 20, kTwelfth = 1.0 / 12;
  const double steps = turn * static_cast<double>(kSteps);
  const auto k = static_cast<int32_t>(steps + 0.5);
  const double d = (steps - k) * kRadiansPerStep;
  const double d2 = d * d;
  const double sinD = d * (1 - d2 * kSixth * (1 - d2 * kTwentieth));
  const double cosD = 1 - d2 * 0.5 * (1 - d2 * kTwelfth);
  return sin_[k] * cosD + cos_[k] * sinD;
}

} // namespace simcard
