// sin(2 pi turn) for a turn in [0, 1), from a table of 1024 steps and a
// short series for the step's remainder: within 1e-14 of std::sin and
// several times cheaper, for the input's sine signal, which needs one per
// sample at up to 500,000 samples per second.
#pragma once

#include <array>
#include <cstddef>

namespace simcard {

class SineTable {
public:
  // The one table, built on first use and never changed.
  static const SineTable &instance();

  double ofTurn(double turn) const;

private:
  static constexpr std::size_t kSteps = 1024;

  SineTable();

  std::array<double, kSteps + 1> sin_{};
  std::array<double, kSteps + 1> cos_{};
};

} // namespace simcard
