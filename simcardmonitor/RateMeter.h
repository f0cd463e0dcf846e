// A rate measured from the readings of one total that the card publishes:
// the total, when (on the card's clock) it was taken, and when it reached
// its value (its last event). The rate is taken between two event stamps,
// so a steady source reads steady whatever the moments of the readings; the
// window is at least a second and holds at least a few events when the
// readings of the last seconds have them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

class RateMeter {
public:
  struct Rate {
    double perSecond = 0;
    double seconds = 0; // the window it was measured over
  };

  // A total as the card counted it at `takenNs`; `sinceNs` is when it
  // reached that total, negative when the card does not know. A reading
  // taken before the last one (the card's clock started again) starts the
  // measurement again; one with a negative stamp (a state the card has not
  // published yet) is left out.
  void add(int64_t takenNs, double total, int64_t sinceNs);
  // The same for a counter's value, which wraps at `range` (to 0 counting
  // up, to `range` counting down): the rate follows the shorter way round.
  void addWrapping(int64_t takenNs, uint32_t value, uint32_t range,
                   int64_t sinceNs);
  void clear();
  // Empty until the readings span a second.
  std::optional<Rate> rate() const;

private:
  struct Reading {
    int64_t takenNs;
    double total;
    int64_t sinceNs;
  };
  std::deque<Reading> readings_;
  uint32_t lastValue_ = 0;
};
