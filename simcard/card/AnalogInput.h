// The analog input: channel and timing configuration, continuous
// acquisition and the delivery of sample blocks to the data callback.
//
// A running acquisition takes one sample of every enabled channel per
// period of its sample clock, in channel order, into a buffer of kCapacity
// samples. Samples are worked out from elapsed time when needed: a channel
// wired to an output channel (the loopback; by default inputs 0 and 1 to
// outputs 0 and 1) reads it back while it plays or holds a level, every
// other sample comes from the channel's test signal. With impairments on
// (Impairments.h) each sample is worked out with them; without, on the
// ideal signal's fast path. When the buffer is full the oldest samples are
// dropped (an overrun). A sample that reads 0 or MV_SAMPLE_CODE_MAX counts
// as over range: the converter at the end of its scale cannot tell the
// value from one beyond it.
//
// Every block goes to the callback as an event of the card's clock, so
// stopping can wait for a block that is being delivered: once a stop or the
// closing of the device has returned, the callback is not called again. The
// callback runs without the device's lock and may call the library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "Impairments.h"
#include "PartStates.h"
#include "StreamTap.h"
#include "TestSignal.h"
#include "morvik_vez01.h"

namespace simcard {

class Device;

class AnalogInput {
public:
  static constexpr int32_t kChannels = 8;
  static constexpr uint32_t kCapacity = 1u << 20; // samples of the buffer

  explicit AnalogInput(Device &device);
  ~AnalogInput();
  AnalogInput(const AnalogInput &) = delete;
  AnalogInput &operator=(const AnalogInput &) = delete;

  // The driver's operations; each takes the device's lock.
  int32_t configureChannel(int32_t mode, int32_t range, int32_t channel,
                           int32_t enable);
  int32_t configureTiming(double *rate, const double *reserved);
  int32_t start(int32_t mode);
  int32_t stop();
  int32_t startRequest(MvDataCallback callback, int32_t channels,
                       uint32_t blockLength);
  int32_t stopRequest();
  int32_t bufferStatus(uint32_t *value);
  // Mv_Get_SingleAcquisition: one sample of a channel now; refused while
  // an acquisition runs (it owns the converter).
  int32_t single(int32_t channel, uint32_t *value);
  // Mv_Get_Buffer_Data: hands over and removes up to `count` samples,
  // oldest first; refused while a data request takes them.
  int32_t takeSamples(uint32_t *samples, uint32_t count, uint32_t *taken);
  // Mv_Get_State_Buffer_Data_Input: the MV_INPUT_STATE_* bits; the
  // overflow bit is cleared by the query.
  int32_t stateWord(uint32_t *state);

  // For the scripting interface and the run-time parameters. The
  // device-wide signal is every channel's that has none of its own.
  int32_t setSignal(const TestSignal &signal);
  TestSignal signal();
  int32_t setChannelSignal(int32_t channel, const TestSignal &signal);
  TestSignal channelSignal(int32_t channel);
  // Input `channel` reads back output `output` (-1: none).
  int32_t setLoopback(int32_t channel, int32_t output);
  int32_t loopback(int32_t channel);
  Impairments impairments();
  int32_t setImpairments(const Impairments &impair);
  // The samples of a channel over range since the device opened.
  uint64_t overRange(int32_t channel);
  // What a channel reads, for the tools: "output 0, else sine ...".
  std::string sourceText(int32_t channel);
  // The same, with the device's lock held (the monitor's publishing).
  const std::string &sourceTextLocked(int32_t channel) const;
  InputState state();
  int32_t deliver(std::vector<uint32_t> samples);

  // Ends all activity; called once when the device closes, without its lock.
  void close();
  // Ends all activity as close() does when the device is unplugged; a
  // running data request's callback then gets one last call without
  // samples (null, 0) whose second value is MV_ERR_DEVICE_REMOVED, on the
  // card's thread as a block would come. Without the lock.
  void remove();

  // With the device's lock held: acquires every sample due up to `now`.
  void acquireUntilLocked(SimTime now);
  bool runningLocked() const { return running_; }
  // Samples handed over by takeSamples() since the start. Lock held.
  uint64_t polledLocked() const { return polled_; }
  // Where the acquired samples go besides the buffer. Lock held.
  StreamTap &tapLocked() { return tap_; }

private:
  struct Request {
    bool active = false;
    MvDataCallback callback = nullptr;
    uint32_t blockLength = 0;
    uint64_t generation = 0; // tells a new request from an ended one
    uint32_t blocks = 0;     // blocks delivered, the callback's first value
  };

  // Where a scanned channel's samples come from, decided once for all the
  // samples that one call acquires (the output cannot change meanwhile).
  struct Source {
    enum class Kind { Output, Level, Signal } kind = Kind::Signal;
    uint32_t level = 0;  // for Kind::Level
    int32_t output = -1; // the output read back, for Kind::Output
  };

  uint32_t sampleAt(int32_t channel, uint64_t tick, SimTime t) const;
  Source sourceOfLocked(int32_t channel) const;
  uint32_t sampleFrom(const Source &source, int32_t channel, uint64_t tick,
                      SimTime t) const;
  void acquireTick(const std::array<Source, kChannels> &sources);
  void fillFrom(const Source &source, int32_t channel, uint64_t count,
                uint32_t *to, size_t stride);
  // The same with the impairments, sample by sample.
  void fillImpaired(int32_t channel, uint64_t count, uint32_t *to,
                    size_t stride);
  uint32_t impairedAt(int32_t channel, uint64_t tick, SimTime t,
                      double factor) const;
  static uint32_t codeOf(double value);
  void countOverRange(uint64_t from, uint64_t to);
  void sourcesChanged();
  void shareSinePeriods();
  void makeRoom(uint64_t count);
  void dropUntil(uint64_t position);
  std::vector<uint32_t> takeBlock(uint32_t length);
  void copyOut(uint32_t *to, uint64_t count);
  void scheduleBlockLocked();
  uint64_t scheduleLocked(SimTime at, std::function<void()> body);
  void blockDue(uint64_t generation);
  void handOver(std::unique_lock<std::mutex> &lock,
                const std::vector<uint32_t> &block, uint32_t lost);
  void endDelivery(std::unique_lock<std::mutex> &lock);

  Device &device_;
  Clock &clock_;
  // Configuration.
  std::array<bool, kChannels> enabled_{};
  SimTime periodNs_ = 0; // 0 until the timing is configured
  TestSignal signal_;    // the device-wide signal
  std::array<TestSignal, kChannels> signals_;
  std::array<bool, kChannels> ownSignal_{}; // a channel's own, not signal_
  // The sines' codes of the running acquisition; channels of the same
  // sine share the first one's.
  std::array<SinePeriod, kChannels> sinePeriods_;
  std::array<uint8_t, kChannels> periodOf_{};
  std::array<int, kChannels> loopback_{};
  std::array<std::string, kChannels> sourceTexts_; // as sourceText says
  Impairments impair_;
  double zeroCode_ = 0;  // the code of 0 V, unrounded
  SimTime openedAt_ = 0; // from when the offset drifts
  std::array<uint64_t, kChannels> overRange_{};
  std::vector<uint32_t> looped_; // a looped output's codes, impaired path
  std::string configError_;      // the device's input table was invalid
  // The acquisition.
  bool running_ = false;
  SimTime startedAt_ = 0;
  std::vector<int32_t> scan_; // the enabled channels, fixed at the start
  uint64_t ticks_ = 0;        // sample clock ticks acquired
  std::vector<uint32_t> buffer_;
  uint64_t acquired_ = 0; // samples acquired since the start
  uint64_t removed_ = 0;  // of these, delivered or dropped
  uint64_t lost_ = 0;
  uint64_t polled_ = 0; // handed over by takeSamples()
  uint64_t lostSinceBlock_ = 0;
  bool overrunPending_ = false;
  bool overflowSinceState_ = false; // for the state word
  uint64_t singleReads_ = 0;        // the ticks of single-point reads
  uint64_t blocksDelivered_ = 0;
  std::vector<uint32_t> spareBlock_; // storage for the next block
  // Delivery.
  Request request_;
  uint64_t blockEvent_ = 0; // key of the scheduled block event, 0 for none
  uint64_t nextEventKey_ = 1;
  std::map<uint64_t, Clock::EventId> events_; // scheduled or running
  // The monitor and the recording get every sample acquired.
  StreamTap tap_;
};

} // namespace simcard
