// The counter bank of a counter device: 24 counters, the start and stop
// marks, presets and parameters waiting for their save operation, and the
// latched readings. Every public function takes the device's lock; on a
// device that is not a counter device each one answers code 5.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Counter.h"

namespace simcard {

class Device;

class CounterBank {
public:
  explicit CounterBank(Device &device);
  ~CounterBank();
  CounterBank(const CounterBank &) = delete;
  CounterBank &operator=(const CounterBank &) = delete;

  // Mv_Start_Counter / Mv_Stop_Counter: mark a counter; the last mark wins.
  int32_t mark(int32_t counter, bool start);
  // Mv_Save_StartStop_Counter: commits the marks at one instant.
  int32_t saveStartStop();
  // Mv_Load_Counter: mode 0 latches every counter's value.
  int32_t latch(int32_t mode);
  // Mv_Get_Counter: latched 1 reads the latched value, 0 the live one.
  int32_t read(int32_t counter, uint32_t *value, int32_t latched,
               int32_t reserved);
  // Mv_Set_Counter: mode 1 loads the value at once, mode 0 keeps it for
  // Mv_Save_Counter.
  int32_t write(int32_t counter, const uint32_t *value, int32_t mode);
  // Mv_Save_Counter: loads the values kept by mode-0 writes.
  int32_t saveValues();
  // Mv_Set_Counter_Parameters: checks and keeps a parameter for the save.
  int32_t setParameter(int32_t counter, int32_t parameter, int32_t value);
  // Mv_Save_Counter_Parameters: commits the kept parameters at one instant.
  int32_t saveParameters();
  // Mv_Load_Counter_Status: latches every counter's status word
  // (MV_CNT_STATUS_*) at one instant; wraps and comparator matches count
  // from the latch before.
  int32_t latchStatus();
  // Mv_Get_Counter_Status: a latched status word (0 before the first latch).
  int32_t status(int32_t counter, uint32_t *value);
  // Mv_Config_ScanCounter: mode MV_SCAN_ON puts a counter into the scan,
  // MV_SCAN_OFF takes it out. At each tick of the interrupt timer the
  // scanned counters' values go into the scan buffer, in counter order.
  int32_t configureScan(int32_t counter, int32_t mode);
  // Mv_Get_Buffer_Data and Mv_Get_State_Buffer_Data_Input on the scan
  // buffer (kScanCapacity values; when full the oldest are lost).
  int32_t takeScan(uint32_t *values, uint32_t count, uint32_t *taken);
  int32_t scanState(uint32_t *state);
  // Mv_Get_Buffer_Status on the scan buffer: the values waiting, and code
  // 14 once after values were lost.
  int32_t scanLevel(uint32_t *value);

  static constexpr size_t kScanCapacity = 65536;

  // Scripting.
  int32_t setRate(int32_t counter, double pulsesPerSecond);
  int32_t loadNow(int32_t counter, uint32_t value);
  std::optional<uint32_t> liveValue(int32_t counter);
  // The value now and when the counter reached it (see Counter::valueSince),
  // taken at one instant.
  std::optional<std::pair<uint32_t, SimTime>> liveValueSince(int32_t counter);
  std::optional<double> rate(int32_t counter);
  std::optional<bool> running(int32_t counter);
  std::optional<int32_t> parameter(int32_t counter, int32_t number);

  // The device's lock must be held.
  bool supported() const { return !counters_.empty(); }
  // Brings the status tallies and the scan up to `now` with the state in
  // force so far; called before any change of the counters or the timer.
  void catchUpLocked(SimTime now);
  // The interrupt timer was programmed again: its ticks count from now.
  void timerRestartedLocked() { scannedTicks_ = 0; }
  // Scripting: what is scanned and waiting. Lock held.
  size_t scanWaitingLocked() const { return scanBuffer_.size(); }
  uint64_t scanLostLocked() const { return scanLost_; }
  const Counter &counter(int32_t number) const { return counters_[number]; }

  // Ends all activity; called once when the device closes, without its lock.
  void close();

private:
  // 0 when the device has counters and `counter` is one of them.
  int32_t check(int32_t counter) const;
  // Runs a change under the lock, after the interrupts have caught up with
  // the old state, and wakes waiting calls afterwards.
  template <class Change> int32_t change(Change &&apply);
  template <class Query> auto query(int32_t counter, Query &&ask);

  Device &device_;
  std::vector<Counter> counters_;
  std::vector<uint32_t> latched_;
  std::vector<std::optional<bool>> startMarks_;
  std::vector<std::optional<uint32_t>> pendingValues_;
  std::vector<std::map<int32_t, int32_t>> pendingParameters_;
  // Counter status: what happened since the last latch, up to statusFrom_.
  struct Tally {
    int64_t wraps = 0;
    int64_t matches[2] = {0, 0};
  };
  void scanUntil(SimTime now);
  std::vector<Tally> tallies_;
  std::vector<uint32_t> latchedStatus_;
  SimTime statusFrom_ = 0;
  // The scan: the counters in it, the timer ticks taken so far, the values.
  std::vector<bool> scanned_;
  int64_t scannedTicks_ = 0;
  std::deque<uint32_t> scanBuffer_;
  uint64_t scanLost_ = 0;
  bool scanOverflow_ = false;       // for the state word
  bool scanOverrunPending_ = false; // for Mv_Get_Buffer_Status
};

} // namespace simcard
