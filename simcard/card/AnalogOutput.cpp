#include "AnalogOutput.h"

#include <algorithm>
#include <mutex>

#include "AnalogInput.h"
#include "Device.h"
#include "ErrorCodes.h"
#include "SampleClock.h"
#include "SampleCopy.h"

namespace simcard {

namespace {

constexpr int32_t kBufferedMode = 2;

bool isFlag(int32_t value) { return value == 0 || value == 1; }

} // namespace

AnalogOutput::AnalogOutput(Device &device)
    : device_(device), tap_(StreamTap::recordPath(device.config(), "output"),
                            "AO", ConverterRange::ofOutput(device.type())) {}

AnalogOutput::~AnalogOutput() = default;

int32_t AnalogOutput::configureChannel(int32_t channel, int32_t range,
                                       int32_t source, int32_t enable) {
  // Each converter is fed from its own track of the stream, and the card
  // has one output range, 0..4095.
  if (channel < 0 || channel >= kChannels || source != channel)
    return MV_ERR_INVALID_CHANNEL;
  if (range != 0 || !isFlag(enable))
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  if (const int32_t code = reconfigure(now))
    return code;
  enabled_[channel] = enable == 1;
  return MV_OK;
}

int32_t AnalogOutput::configureTiming(double *rate, const double *) {
  if (!rate)
    return MV_ERR_NULL_POINTER;
  // The rates the type's catalogue states, within the sample clock's.
  const SimTime period = device_.limits().outputRate.holds(*rate)
                             ? sampleclock::periodFor(*rate)
                             : 0;
  if (period == 0)
    return MV_ERR_INVALID_RATE;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  if (const int32_t code = reconfigure(now))
    return code;
  periodNs_ = period;
  *rate = sampleclock::rateOf(period);
  return MV_OK;
}

int32_t AnalogOutput::configureMode(int32_t mode, int32_t repeat,
                                    int32_t trigger) {
  if (mode != kBufferedMode || !isFlag(repeat) || !isFlag(trigger))
    return MV_ERR_INVALID_MODE;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  if (const int32_t code = reconfigure(now))
    return code;
  modeSet_ = true;
  repeated_ = repeat == 1;
  startsWithInput_ = trigger == 1;
  return MV_OK;
}

int32_t AnalogOutput::setBufferData(const uint32_t *samples, uint32_t count,
                                    uint32_t *accepted) {
  if (!accepted || (count > 0 && !samples))
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  if (underrunPending_) {
    underrunPending_ = false;
    return MV_ERR_UNDERRUN;
  }
  if (!modeSet_)
    return MV_ERR_NOT_CONFIGURED;
  // The table of the repeated mode cannot change while it plays.
  if (repeated_ && run_ != Run::Stopped)
    return MV_ERR_ALREADY_RUNNING;
  const uint64_t room =
      repeated_ ? kCapacity - accepted_ : kCapacity - queuedAt(now);
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, room));
  if (!samplecopy::allCodes(samples, n))
    return MV_ERR_SAMPLE_RANGE;
  if (memory_.empty())
    memory_.resize(kCapacity);
  // A continuous stream wraps around the memory; the room left guarantees
  // that only samples already played are overwritten.
  const uint64_t index = accepted_ % kCapacity;
  const uint64_t head = std::min<uint64_t>(n, kCapacity - index);
  samplecopy::convert(memory_.data() + index, samples, head);
  samplecopy::convert(memory_.data(), samples + head, n - head);
  taken_ = takenAt(now);
  takenSince_ = now;
  takeTarget_ += n;
  accepted_ += n;
  *accepted = n;
  return MV_OK;
}

int32_t AnalogOutput::status(int32_t selector, uint32_t *value) {
  if (!value)
    return MV_ERR_NULL_POINTER;
  if (selector != MV_GEN_STATUS_BUFFER_LEVEL &&
      selector != MV_GEN_STATUS_PLAYED && selector != MV_GEN_STATUS_TAKEN)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  if (underrunPending_) {
    underrunPending_ = false;
    return MV_ERR_UNDERRUN;
  }
  // Counts wider than 32 bits are reported modulo 2^32.
  const OutputState s = stateAt(now);
  const uint64_t v = selector == MV_GEN_STATUS_BUFFER_LEVEL ? s.queued
                     : selector == MV_GEN_STATUS_PLAYED     ? s.played
                                                            : s.taken;
  *value = static_cast<uint32_t>(v);
  return MV_OK;
}

int32_t AnalogOutput::start() {
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  if (run_ != Run::Stopped)
    return MV_ERR_ALREADY_RUNNING;
  if (!configured())
    return MV_ERR_NOT_CONFIGURED;
  if (accepted_ == readFrom_)
    return MV_ERR_NO_DATA;
  underrunPending_ = false;
  held_.fill(std::nullopt); // the generated signal replaces the held levels
  uint32_t mask = 0;
  for (int32_t channel = 0; channel < kChannels; ++channel)
    mask |= enabled_[channel] ? 1u << channel : 0u;
  tap_.startRun(mask, sampleclock::rateOf(periodNs_));
  tapped_ = 0;
  if (startsWithInput_ && !device_.input().runningLocked()) {
    run_ = Run::Armed;
    return MV_OK;
  }
  run_ = Run::Playing;
  startedAt_ = now;
  return MV_OK;
}

int32_t AnalogOutput::stop() {
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  if (run_ == Run::Playing)
    playedBefore_ += positionAt(now);
  if (!repeated_) {
    // Stopping a stream discards what is queued, also what is still on its
    // way into the memory.
    readFrom_ = accepted_;
    taken_ = takenAt(now);
    takeTarget_ = taken_;
    takenSince_ = now;
  }
  run_ = Run::Stopped;
  underrunPending_ = false;
  // A stopped stream's recording holds every sample it played.
  tap_.flush();
  return MV_OK;
}

int32_t AnalogOutput::setLevel(int32_t channel, uint32_t code) {
  if (channel < 0 || channel >= kChannels)
    return MV_ERR_INVALID_CHANNEL;
  if (code > MV_SAMPLE_CODE_MAX)
    return MV_ERR_SAMPLE_RANGE;
  std::lock_guard lock(device_.mutex());
  // The input reads the old level for every sample taken before now.
  settle(device_.clock().now());
  if (run_ != Run::Stopped)
    return MV_ERR_IN_USE;
  held_[channel] = code;
  return MV_OK;
}

OutputState AnalogOutput::state() {
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  return stateAt(now);
}

std::optional<uint32_t> AnalogOutput::code(int32_t channel) {
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  settle(now);
  // What the converter presents, as the input reads it back: the stream
  // while it plays, else the level of the last Mv_Set_AO.
  if (auto played = codeAtLocked(channel, now))
    return played;
  return heldLocked(channel);
}

void AnalogOutput::close() {
  std::lock_guard lock(device_.mutex());
  feedTap(device_.clock().now());
  tap_.flush();
  run_ = Run::Stopped;
}

std::optional<uint32_t> AnalogOutput::codeAtLocked(int32_t channel,
                                                   SimTime t) const {
  if (channel < 0 || channel >= kChannels || !enabled_[channel] ||
      run_ != Run::Playing || t < startedAt_)
    return std::nullopt;
  const uint64_t k = positionAt(t);
  if (repeated_)
    return memory_[k % accepted_];
  if (k >= accepted_ - readFrom_)
    return std::nullopt; // the queue had run dry by then
  return memory_[(readFrom_ + k) % kCapacity];
}

uint64_t AnalogOutput::codesAtLocked(int32_t channel, SimTime t, SimTime step,
                                     uint64_t count, uint32_t *to,
                                     size_t stride) const {
  if (!mayPlayLocked(channel) || t < startedAt_)
    return 0;
  uint64_t position = positionAt(t);
  if (step == periodNs_) // one position per step: runs of the memory
    return codesInStep(position, count, to, stride);
  // Another rate: the positions follow without dividing again.
  const uint64_t whole = static_cast<uint64_t>(step / periodNs_);
  const SimTime part = step % periodNs_;
  SimTime into = (t - startedAt_) % periodNs_;
  const uint64_t queued = accepted_ - readFrom_;
  uint64_t i = 0;
  for (; i < count && (repeated_ || position < queued); ++i) {
    to[i * stride] = repeated_ ? memory_[position % accepted_]
                               : memory_[(readFrom_ + position) % kCapacity];
    position += whole;
    into += part;
    if (into >= periodNs_) {
      into -= periodNs_;
      ++position;
    }
  }
  return i;
}

// The codes of `count` positions from `position` on, as far as the queue
// holds them; the table of the repeated mode and the ring of the continuous
// one wrap to their start.
uint64_t AnalogOutput::codesInStep(uint64_t position, uint64_t count,
                                   uint32_t *to, size_t stride) const {
  if (!repeated_) {
    const uint64_t queued = accepted_ - readFrom_;
    count = std::min(count, queued - std::min(queued, position));
  }
  const uint64_t end = repeated_ ? accepted_ : kCapacity;
  uint64_t index =
      repeated_ ? position % accepted_ : (readFrom_ + position) % kCapacity;
  for (uint64_t done = 0; done < count; index = 0) {
    const uint64_t n = std::min(count - done, end - index);
    const uint16_t *from = memory_.data() + index;
    if (stride == 1) {
      samplecopy::convert(to + done, from, n);
    } else {
      for (uint64_t i = 0; i < n; ++i)
        to[(done + i) * stride] = from[i];
    }
    done += n;
  }
  return count;
}

void AnalogOutput::acquisitionStartingLocked(SimTime now) {
  if (run_ != Run::Armed)
    return;
  run_ = Run::Playing;
  startedAt_ = now;
}

// Brings the output up to `now`: first the input, which may read the output
// back, then the end of a continuous run whose queue has run dry.
void AnalogOutput::settle(SimTime now) {
  device_.input().acquireUntilLocked(now);
  feedTap(now);
  if (run_ != Run::Playing || repeated_)
    return;
  const uint64_t queued = accepted_ - readFrom_;
  if (positionAt(now) < queued)
    return;
  playedBefore_ += queued;
  readFrom_ = accepted_;
  run_ = Run::Stopped;
  underrunPending_ = true;
  ++underruns_;
}

// Hands the samples played since the last call to the tap, each enabled
// channel presenting the same code. Without a recording only the newest
// samples that the monitor's ring can hold are worth working out.
void AnalogOutput::feedTap(SimTime now) {
  if (run_ != Run::Playing)
    return;
  uint64_t upTo = positionAt(now);
  if (!repeated_)
    upTo = std::min(upTo, accepted_ - readFrom_);
  if (!tap_.active()) {
    tapped_ = std::max(tapped_, upTo);
    return;
  }
  if (!tap_.recording() &&
      upTo - std::min(upTo, tapped_) > monitorlayout::kRingSamples)
    tapped_ = upTo - monitorlayout::kRingSamples;
  // Whole runs of the memory at a time.
  const uint32_t channels = tap_.channels();
  while (tapped_ < upTo) {
    const uint64_t index =
        repeated_ ? tapped_ % accepted_ : (readFrom_ + tapped_) % kCapacity;
    const uint64_t end = repeated_ ? accepted_ : kCapacity;
    const uint64_t n = std::min(upTo - tapped_, end - index);
    tap_.put(memory_.data() + index, n, channels);
    tapped_ += n;
  }
  tap_.commit();
}

OutputState AnalogOutput::stateAt(SimTime now) const {
  OutputState s;
  s.running = run_ != Run::Stopped;
  s.armed = run_ == Run::Armed;
  s.repeated = repeated_;
  s.played = playedBefore_ + (run_ == Run::Playing ? positionAt(now) : 0);
  s.queued = queuedAt(now);
  s.taken = takenAt(now);
  s.underruns = underruns_;
  return s;
}

// Samples finished since the current run began.
uint64_t AnalogOutput::positionAt(SimTime t) const {
  return t <= startedAt_ ? 0
                         : static_cast<uint64_t>(t - startedAt_) / periodNs_;
}

uint64_t AnalogOutput::queuedAt(SimTime now) const {
  if (repeated_)
    return accepted_; // the whole table stays queued while it loops
  const uint64_t queued = accepted_ - readFrom_;
  return run_ == Run::Playing ? queued - std::min(queued, positionAt(now))
                              : queued;
}

uint64_t AnalogOutput::takenAt(SimTime now) const {
  const uint64_t moved =
      now <= takenSince_
          ? 0
          : static_cast<uint64_t>(now - takenSince_) / kTransferNsPerSample;
  return std::min(takeTarget_, taken_ + moved);
}

bool AnalogOutput::configured() const {
  const bool anyChannel =
      std::find(enabled_.begin(), enabled_.end(), true) != enabled_.end();
  return anyChannel && periodNs_ != 0 && modeSet_;
}

// A configuration call: refused while the output runs; otherwise the stream
// and its counts start again from nothing.
int32_t AnalogOutput::reconfigure(SimTime now) {
  settle(now);
  if (run_ != Run::Stopped)
    return MV_ERR_ALREADY_RUNNING;
  accepted_ = readFrom_ = playedBefore_ = 0;
  taken_ = takeTarget_ = 0;
  takenSince_ = now;
  underrunPending_ = false;
  return MV_OK;
}

} // namespace simcard
