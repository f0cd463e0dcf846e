// The analog output: channel, timing and mode configuration, the sample
// memory, and repeated or continuous generation.
//
// Samples handed over are queued in the card's memory (kCapacity samples)
// and taken into it at kTransferRate. A started output presents one sample
// per period of its sample clock. Repeated mode plays the loaded table in a
// loop; continuous mode consumes the queue, and when the queue runs dry the
// output stops and the next data or status call reports an underrun once.
//
// Nothing here runs by itself: every position is derived from the clock when
// asked, so the state only changes inside calls. Before a call changes the
// output, the input is brought up to the present (it may read the output
// back), so what it reads is always the output as it was at that time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Clock.h"
#include "PartStates.h"
#include "StreamTap.h"

namespace simcard {

class Device;

class AnalogOutput {
public:
  static constexpr int32_t kChannels = 2;
  static constexpr uint32_t kCapacity = 1u << 20;       // samples of the memory
  static constexpr SimTime kTransferNsPerSample = 1000; // 1,000,000 per second

  explicit AnalogOutput(Device &device);
  ~AnalogOutput();
  AnalogOutput(const AnalogOutput &) = delete;
  AnalogOutput &operator=(const AnalogOutput &) = delete;

  // The driver's operations; each takes the device's lock.
  int32_t configureChannel(int32_t channel, int32_t range, int32_t source,
                           int32_t enable);
  int32_t configureTiming(double *rate, const double *reserved);
  int32_t configureMode(int32_t mode, int32_t repeat, int32_t trigger);
  int32_t setBufferData(const uint32_t *samples, uint32_t count,
                        uint32_t *accepted);
  int32_t status(int32_t selector, uint32_t *value);
  int32_t start();
  int32_t stop();
  // Mv_Set_AO: the channel holds `code` until the next call or until
  // generation starts; refused while generation runs.
  int32_t setLevel(int32_t channel, uint32_t code);

  // For the scripting interface; each takes the device's lock.
  OutputState state();
  // The code a channel presents now: the stream's while it plays, else the
  // level Mv_Set_AO left it holding; empty when it presents neither.
  std::optional<uint32_t> code(int32_t channel);

  // Ends all activity; called once when the device closes, without its lock.
  void close();

  // For the input, with the device's lock held. The code that a channel
  // presented at time t (not later than the last call), empty while it was
  // not playing.
  std::optional<uint32_t> codeAtLocked(int32_t channel, SimTime t) const;
  // The codes codeAtLocked() gives at t, t + step, ... for up to `count`
  // times, written to to[0], to[stride], ...; stops at the first time that
  // has no code. Returns how many it wrote. A run of the memory at a time,
  // for the input reading the output back.
  uint64_t codesAtLocked(int32_t channel, SimTime t, SimTime step,
                         uint64_t count, uint32_t *to, size_t stride) const;
  // Whether codeAtLocked() can give a code for the channel at all.
  bool mayPlayLocked(int32_t channel) const {
    return channel >= 0 && channel < kChannels && enabled_[channel] &&
           run_ == Run::Playing;
  }
  // The level a channel holds after Mv_Set_AO while it does not play.
  std::optional<uint32_t> heldLocked(int32_t channel) const {
    return channel >= 0 && channel < kChannels ? held_[channel] : std::nullopt;
  }
  // The acquisition starts now: an output armed to start with it plays.
  void acquisitionStartingLocked(SimTime now);
  // Where the played samples go besides the converters. Lock held.
  StreamTap &tapLocked() { return tap_; }

private:
  enum class Run { Stopped, Armed, Playing };

  void settle(SimTime now);
  void feedTap(SimTime now);
  OutputState stateAt(SimTime now) const;
  uint64_t positionAt(SimTime t) const;
  uint64_t codesInStep(uint64_t position, uint64_t count, uint32_t *to,
                       size_t stride) const;
  uint64_t queuedAt(SimTime now) const;
  uint64_t takenAt(SimTime now) const;
  bool configured() const;
  int32_t reconfigure(SimTime now);

  Device &device_;
  // Configuration.
  std::array<bool, kChannels> enabled_{};
  SimTime periodNs_ = 0; // 0 until the timing is configured
  bool modeSet_ = false;
  bool repeated_ = false;
  bool startsWithInput_ = false;
  // The sample memory: a table from position 0 in repeated mode, a ring of
  // stream positions in continuous mode. Allocated on first use.
  std::vector<uint16_t> memory_;
  uint64_t accepted_ = 0;     // stream position after the last accepted sample
  uint64_t readFrom_ = 0;     // stream position where the current run begins
  uint64_t playedBefore_ = 0; // samples played by earlier runs
  Run run_ = Run::Stopped;
  SimTime startedAt_ = 0;
  // The transfer into the card's memory: `taken_` samples at `takenSince_`,
  // growing at the transfer rate up to `takeTarget_`.
  uint64_t taken_ = 0;
  uint64_t takeTarget_ = 0;
  SimTime takenSince_ = 0;
  bool underrunPending_ = false;
  uint64_t underruns_ = 0;
  // The monitor and the recording get every sample played: those of the
  // current run before `tapped_` already went to them.
  StreamTap tap_;
  uint64_t tapped_ = 0;
  // Levels set by Mv_Set_AO, until generation starts.
  std::array<std::optional<uint32_t>, kChannels> held_{};
};

} // namespace simcard
