// One counter of the bank. Its value follows from the card's clock and the
// pulse train on its input, so it needs no thread: every change first fixes
// the value reached so far (the base) and counting goes on from there.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "Clock.h"
#include "morvik_vez01.h"

namespace simcard {

// "Never" for event times: no event will come.
constexpr SimTime kNever = INT64_MAX;

class Counter {
public:
  // The input sends `pulsesPerSecond` from `now` on; in count/gate mode only
  // while the gate (open for the first half of each `gatePeriod`) is open.
  Counter(SimTime now, double pulsesPerSecond, SimTime gatePeriod);

  bool running() const { return running_; }
  uint32_t value(SimTime now) const;
  // When the counter reached the value it has at `now`: its last counted
  // edge; -1 when it has counted none since it started, or it stands.
  SimTime valueSince(SimTime now) const;
  uint32_t range() const {
    return static_cast<uint32_t>(parameters_[CNT_PAR_RANGE]);
  }

  void start(SimTime now);
  void stop(SimTime now);
  // Loads a value; it is reduced into the range.
  void load(SimTime now, uint32_t value);
  void setRate(SimTime now, double pulsesPerSecond);
  double rate() const {
    return static_cast<double>(milliPulsesPerSecond_) / 1000.0;
  }

  // 0 when the parameter number and value are acceptable, else the code.
  static int32_t checkParameter(int32_t number, int32_t value);
  // A committed parameter; only numbers checkParameter accepts.
  int32_t parameter(int32_t number) const { return parameters_[number]; }
  // Commits checked parameters at one instant.
  void applyParameters(SimTime now, const std::map<int32_t, int32_t> &changes);

  // Comparator k (0 or 1) matches whenever counting brings the counter to
  // the comparator's value. Both functions describe the matches from the
  // last change of the counter on, numbered from 0: how many fall at or
  // before t, and when match j falls (kNever if it never does).
  bool comparatorAllowed(int k) const {
    return parameters_[CNT_PAR_CMP0_IRQ + k] == 1;
  }
  int64_t matchesUntil(int k, SimTime t) const;
  // How often counting carried the counter past its range (up: from the
  // range to 0; down: from 0 to the range) from its last change to t.
  int64_t wrapsUntil(SimTime t) const;
  SimTime matchTime(int k, int64_t j) const;

private:
  int64_t edgesAt(SimTime t) const;
  SimTime timeOfEdge(int64_t edge) const;
  SimTime openTime(SimTime t) const;
  SimTime timeOfOpenTime(SimTime open) const;
  // Counts from the base up to the first match of comparator k; 0 if the
  // comparator can never match.
  int64_t firstMatch(int k) const;
  uint64_t modulus() const { return uint64_t{range()} + 1; }
  void rebase(SimTime now);
  void restartInput(SimTime now);
  void decodeMode();

  std::array<int32_t, CNT_PAR_P12 + 1> parameters_{};
  bool running_ = false;
  uint32_t baseValue_ = 0;
  int64_t baseEdges_ = 0; // counting edges from the input's origin to the base
  SimTime origin_;        // when the input's rate or the mode last changed
  int64_t milliPulsesPerSecond_ = 0;
  SimTime gatePeriod_;
  int multiplier_ = 1; // counting edges per input pulse
  bool down_ = false;
  bool gated_ = false;
};

} // namespace simcard
