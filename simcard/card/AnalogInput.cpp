#include "AnalogInput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "AnalogOutput.h"
#include "Card.h"
#include "Device.h"
#include "ErrorCodes.h"
#include "SampleClock.h"

namespace simcard {

namespace {

constexpr int32_t kContinuousMode = 2;

bool isFlag(int32_t value) { return value == 0 || value == 1; }

} // namespace

AnalogInput::AnalogInput(Device &device)
    : device_(device), clock_(device.clock()),
      tap_(StreamTap::recordPath(device.config(), "input"), "AI",
           ConverterRange::ofInput(device.type())) {
  openedAt_ = clock_.now();
  const ConverterRange range = ConverterRange::ofInput(device.type());
  zeroCode_ = std::clamp(-range.voltsMin / (range.voltsMax - range.voltsMin),
                         0.0, 1.0) *
              double(MV_SAMPLE_CODE_MAX);
  for (int32_t n = 0; n < kChannels; ++n)
    loopback_[size_t(n)] = defaultLoopback(n);
  try {
    const DeviceConfig &config = device.config();
    signal_ = TestSignal::fromDevice(config, range);
    for (int32_t n = 0; n < kChannels; ++n) {
      signals_[size_t(n)] = TestSignal::ofChannel(config, n, signal_, range);
      ownSignal_[size_t(n)] = TestSignal::hasOwnTable(config, n);
    }
    loopback_ = loopbackOf(config);
    impair_ = Impairments::fromDevice(config);
  } catch (const ConfigError &e) {
    // The device still opens; its input operations answer the
    // configuration error, and the terminal says what is wrong.
    configError_ = e.what();
    device.settingsRefused(e.what());
  }
  sourcesChanged();
}

// What follows from the channels' sources, worked out once per change and
// not per sample or per published frame: the shared sine periods and each
// channel's description.
void AnalogInput::sourcesChanged() {
  shareSinePeriods();
  for (size_t n = 0; n < signals_.size(); ++n)
    sourceTexts_[n] = signals_[n].describe(int32_t(n), loopback_[n]);
}

// Channels of the same sine work out its codes once, as one channel.
void AnalogInput::shareSinePeriods() {
  for (size_t n = 0; n < signals_.size(); ++n) {
    periodOf_[n] = static_cast<uint8_t>(n);
    for (size_t m = 0; m < n; ++m) {
      if (signals_[m].sameAs(signals_[n])) {
        periodOf_[n] = static_cast<uint8_t>(m);
        break;
      }
    }
  }
}

AnalogInput::~AnalogInput() = default;

int32_t AnalogInput::configureChannel(int32_t mode, int32_t range,
                                      int32_t channel, int32_t enable) {
  // Single-ended measurement in the one range 0..4095 is all the card has.
  if (mode != 0)
    return MV_ERR_INVALID_MODE;
  if (channel < 0 || channel >= kChannels)
    return MV_ERR_INVALID_CHANNEL;
  if (range != 0 || !isFlag(enable))
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  if (!configError_.empty())
    return MV_ERR_CONFIG;
  if (running_)
    return MV_ERR_ALREADY_RUNNING;
  enabled_[channel] = enable == 1;
  return MV_OK;
}

int32_t AnalogInput::configureTiming(double *rate, const double *) {
  if (!rate)
    return MV_ERR_NULL_POINTER;
  // The rates the type's catalogue states, within the sample clock's.
  const SimTime period = device_.limits().inputRate.holds(*rate)
                             ? sampleclock::periodFor(*rate)
                             : 0;
  if (period == 0)
    return MV_ERR_INVALID_RATE;
  std::lock_guard lock(device_.mutex());
  if (!configError_.empty())
    return MV_ERR_CONFIG;
  if (running_)
    return MV_ERR_ALREADY_RUNNING;
  periodNs_ = period;
  *rate = sampleclock::rateOf(period);
  return MV_OK;
}

int32_t AnalogInput::start(int32_t mode) {
  if (mode != kContinuousMode)
    return MV_ERR_INVALID_MODE;
  std::lock_guard lock(device_.mutex());
  // A call that reached the device before another thread closed it must
  // not start it again: close() has already cancelled the device's events,
  // and a new one would run after the device is gone.
  if (device_.closing())
    return device_.closingCode();
  if (!configError_.empty())
    return MV_ERR_CONFIG;
  if (running_)
    return MV_ERR_ALREADY_RUNNING;
  scan_.clear();
  for (int32_t channel = 0; channel < kChannels; ++channel) {
    if (enabled_[channel])
      scan_.push_back(channel);
  }
  if (scan_.empty() || periodNs_ == 0)
    return MV_ERR_NOT_CONFIGURED;
  const SimTime now = clock_.now();
  // An output armed to start with the acquisition plays from this moment,
  // so the first sample already reads it back.
  device_.output().acquisitionStartingLocked(now);
  if (buffer_.empty())
    buffer_.resize(kCapacity);
  acquired_ = removed_ = ticks_ = 0;
  lost_ = lostSinceBlock_ = 0;
  polled_ = 0;
  overrunPending_ = overflowSinceState_ = false;
  startedAt_ = now;
  running_ = true;
  uint32_t mask = 0;
  for (int32_t channel : scan_)
    mask |= 1u << channel;
  tap_.startRun(mask, sampleclock::rateOf(periodNs_));
  signal_.setSamplePeriod(periodNs_);
  if (const std::string how = signal_.resampling(periodNs_); !how.empty())
    Card::instance().journal().note(device_.name() + ": input " + how);
  for (int32_t channel : scan_) {
    TestSignal &own = signals_[size_t(channel)];
    own.setSamplePeriod(periodNs_);
    const std::string how = own.resampling(periodNs_);
    if (ownSignal_[size_t(channel)] && !how.empty())
      Card::instance().journal().note(device_.name() + ": input " +
                                      std::to_string(channel) + " " + how);
  }
  scheduleBlockLocked();
  return MV_OK;
}

int32_t AnalogInput::stop() {
  std::unique_lock lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  running_ = false;
  // A stopped stream's recording holds every sample it acquired.
  tap_.flush();
  endDelivery(lock);
  return MV_OK;
}

int32_t AnalogInput::startRequest(MvDataCallback callback, int32_t channels,
                                  uint32_t blockLength) {
  if (!callback)
    return MV_ERR_NULL_POINTER;
  if (blockLength == 0 || blockLength > kCapacity)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  if (device_.closing()) // as in start()
    return device_.closingCode();
  if (request_.active)
    return MV_ERR_ALREADY_RUNNING;
  // `channels` is a mask of the channels the caller takes (-1: all of them).
  // Blocks hold every enabled channel, so the mask must name each of them.
  const uint32_t mask = static_cast<uint32_t>(channels);
  if (mask == 0)
    return MV_ERR_INVALID_CHANNEL;
  for (int32_t channel = 0; channel < kChannels; ++channel) {
    const bool scanned =
        running_ ? std::find(scan_.begin(), scan_.end(), channel) != scan_.end()
                 : enabled_[channel];
    if (scanned && !(mask & (1u << channel)))
      return MV_ERR_INVALID_CHANNEL;
  }
  request_ = {true, callback, blockLength, request_.generation + 1, 0};
  scheduleBlockLocked();
  return MV_OK;
}

int32_t AnalogInput::stopRequest() {
  std::unique_lock lock(device_.mutex());
  endDelivery(lock);
  return MV_OK;
}

int32_t AnalogInput::bufferStatus(uint32_t *value) {
  if (!value)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  // The level is written also when an overrun is reported, so a caller that
  // shows it without looking at the code still shows the truth.
  *value = static_cast<uint32_t>(acquired_ - removed_);
  if (overrunPending_) {
    overrunPending_ = false;
    return MV_ERR_OVERRUN;
  }
  return MV_OK;
}

int32_t AnalogInput::single(int32_t channel, uint32_t *value) {
  if (channel < 0 || channel >= kChannels)
    return MV_ERR_INVALID_CHANNEL;
  if (!value)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  if (!configError_.empty())
    return MV_ERR_CONFIG;
  const SimTime now = clock_.now();
  acquireUntilLocked(now);
  if (running_)
    return MV_ERR_IN_USE;
  const uint64_t tick = singleReads_++;
  *value = impair_.any() ? impairedAt(channel, tick, now, impair_.loopFactor())
                         : sampleAt(channel, tick, now);
  if (*value == 0 || *value == MV_SAMPLE_CODE_MAX)
    ++overRange_[size_t(channel)];
  return MV_OK;
}

int32_t AnalogInput::takeSamples(uint32_t *samples, uint32_t count,
                                 uint32_t *taken) {
  if (!taken || (count > 0 && !samples))
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  if (request_.active)
    return MV_ERR_IN_USE;
  acquireUntilLocked(clock_.now());
  const uint64_t n = std::min<uint64_t>(count, acquired_ - removed_);
  copyOut(samples, n);
  polled_ += n;
  *taken = static_cast<uint32_t>(n);
  return MV_OK;
}

int32_t AnalogInput::stateWord(uint32_t *state) {
  if (!state)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  uint32_t word = 0;
  if (running_)
    word |= MV_INPUT_STATE_RUNNING;
  if (acquired_ > removed_)
    word |= MV_INPUT_STATE_DATA;
  if (std::exchange(overflowSinceState_, false))
    word |= MV_INPUT_STATE_OVERFLOW;
  if (request_.active)
    word |= MV_INPUT_STATE_REQUEST;
  *state = word;
  return MV_OK;
}

TestSignal AnalogInput::signal() {
  std::lock_guard lock(device_.mutex());
  return signal_;
}

int32_t AnalogInput::setSignal(const TestSignal &signal) {
  std::lock_guard lock(device_.mutex());
  // Samples already due keep the signal they were measured with.
  acquireUntilLocked(clock_.now());
  signal_ = signal;
  signal_.setSamplePeriod(periodNs_);
  for (size_t n = 0; n < signals_.size(); ++n)
    if (!ownSignal_[n])
      signals_[n] = signal_;
  sourcesChanged();
  return MV_OK;
}

int32_t AnalogInput::setChannelSignal(int32_t channel,
                                      const TestSignal &signal) {
  if (channel < 0 || channel >= kChannels)
    return MV_ERR_INVALID_CHANNEL;
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  signals_[size_t(channel)] = signal;
  signals_[size_t(channel)].setSamplePeriod(periodNs_);
  ownSignal_[size_t(channel)] = true;
  sourcesChanged();
  return MV_OK;
}

TestSignal AnalogInput::channelSignal(int32_t channel) {
  std::lock_guard lock(device_.mutex());
  return signals_[size_t(std::clamp(channel, 0, kChannels - 1))];
}

int32_t AnalogInput::setLoopback(int32_t channel, int32_t output) {
  if (channel < 0 || channel >= kChannels)
    return MV_ERR_INVALID_CHANNEL;
  if (output < -1 || output >= AnalogOutput::kChannels)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  loopback_[size_t(channel)] = output;
  sourcesChanged();
  return MV_OK;
}

int32_t AnalogInput::loopback(int32_t channel) {
  std::lock_guard lock(device_.mutex());
  return loopback_[size_t(std::clamp(channel, 0, kChannels - 1))];
}

Impairments AnalogInput::impairments() {
  std::lock_guard lock(device_.mutex());
  return impair_;
}

int32_t AnalogInput::setImpairments(const Impairments &impair) {
  std::lock_guard lock(device_.mutex());
  // Samples already due keep the impairments they were measured with.
  acquireUntilLocked(clock_.now());
  impair_ = impair;
  return MV_OK;
}

uint64_t AnalogInput::overRange(int32_t channel) {
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  return overRange_[size_t(std::clamp(channel, 0, kChannels - 1))];
}

std::string AnalogInput::sourceText(int32_t channel) {
  std::lock_guard lock(device_.mutex());
  return sourceTextLocked(channel);
}

const std::string &AnalogInput::sourceTextLocked(int32_t channel) const {
  return sourceTexts_[size_t(std::clamp(channel, 0, kChannels - 1))];
}

InputState AnalogInput::state() {
  std::lock_guard lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  InputState s;
  s.running = running_;
  s.requestActive = request_.active;
  s.acquired = acquired_;
  s.pending = acquired_ - removed_;
  s.blocksDelivered = blocksDelivered_;
  s.samplesLost = lost_;
  return s;
}

int32_t AnalogInput::deliver(std::vector<uint32_t> samples) {
  {
    std::lock_guard lock(device_.mutex());
    if (!request_.active)
      return MV_ERR_NOT_RUNNING;
    auto block = std::make_shared<std::vector<uint32_t>>(std::move(samples));
    const uint64_t generation = request_.generation;
    scheduleLocked(clock_.now(), [this, generation, block] {
      std::unique_lock lock(device_.mutex());
      if (request_.active && request_.generation == generation)
        handOver(lock, *block, 0);
    });
  }
  // Under the virtual clock the block is due now: deliver it at once.
  if (clock_.mode() == Clock::Mode::Virtual)
    clock_.advance(0);
  return MV_OK;
}

void AnalogInput::close() {
  std::unique_lock lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  tap_.flush();
  running_ = false;
  endDelivery(lock);
}

void AnalogInput::remove() {
  std::unique_lock lock(device_.mutex());
  acquireUntilLocked(clock_.now());
  tap_.flush();
  running_ = false;
  const bool requested = request_.active;
  const MvDataCallback callback = request_.callback;
  const uint32_t number = request_.blocks + 1;
  endDelivery(lock);
  if (!requested)
    return;
  // An event of the card's clock like every block, so that closing the
  // handle before it runs cancels it: no callback once the close returned.
  lock.lock();
  if (device_.handleClosed()) // closed meanwhile: no callback after that
    return;
  scheduleLocked(clock_.now(), [callback, number] {
    callback(number, MV_ERR_DEVICE_REMOVED, nullptr, 0);
  });
  lock.unlock();
  if (clock_.mode() == Clock::Mode::Virtual)
    clock_.advance(0);
}

void AnalogInput::acquireUntilLocked(SimTime now) {
  if (!running_ || now < startedAt_)
    return;
  const uint64_t due = static_cast<uint64_t>(now - startedAt_) / periodNs_ + 1;
  if (due <= ticks_)
    return;
  const uint64_t perTick = scan_.size();
  const uint64_t keepTicks = kCapacity / perTick;
  if (due - ticks_ > keepTicks) {
    // Samples that a full buffer would drop before anyone could take them
    // are counted as lost without being worked out.
    acquired_ += (due - keepTicks - ticks_) * perTick;
    dropUntil(acquired_);
    ticks_ = due - keepTicks;
  }
  const uint64_t from = acquired_;
  std::array<Source, kChannels> sources;
  for (size_t i = 0; i < perTick; ++i)
    sources[i] = sourceOfLocked(scan_[i]);
  makeRoom((due - ticks_) * perTick);
  while (ticks_ < due) {
    // Channel by channel over the ticks that fit before the buffer's end;
    // a tick that straddles the end is taken sample by sample.
    const uint64_t index = acquired_ % kCapacity;
    const uint64_t n = std::min(due - ticks_, (kCapacity - index) / perTick);
    if (n == 0) {
      acquireTick(sources);
      continue;
    }
    for (size_t i = 0; i < perTick; ++i) {
      if (impair_.any())
        fillImpaired(scan_[i], n, buffer_.data() + index + i, perTick);
      else
        fillFrom(sources[i], scan_[i], n, buffer_.data() + index + i, perTick);
    }
    ticks_ += n;
    acquired_ += n * perTick;
  }
  countOverRange(from, acquired_);
  // The new samples all lie in the buffer still (at most a buffer's worth).
  tap_.putFromRing(buffer_.data(), kCapacity, from, acquired_);
  tap_.commit();
}

// One tick's samples, each into its place in the buffer.
void AnalogInput::acquireTick(const std::array<Source, kChannels> &sources) {
  const SimTime t = startedAt_ + static_cast<SimTime>(ticks_) * periodNs_;
  for (size_t i = 0; i < scan_.size(); ++i) {
    buffer_[acquired_ % kCapacity] =
        impair_.any()
            ? impairedAt(scan_[i], ticks_,
                         impair_.sampleTime(startedAt_, periodNs_, ticks_),
                         impair_.loopFactor())
            : sampleFrom(sources[i], scan_[i], ticks_, t);
    ++acquired_;
  }
  ++ticks_;
}

// The samples of one channel for `count` ticks from the next one on, into
// to[0], to[stride], ...
void AnalogInput::fillFrom(const Source &source, int32_t channel,
                           uint64_t count, uint32_t *to, size_t stride) {
  const SimTime t0 = startedAt_ + static_cast<SimTime>(ticks_) * periodNs_;
  auto at = [&](uint64_t k) {
    return t0 + static_cast<SimTime>(k) * periodNs_;
  };
  switch (source.kind) {
  case Source::Kind::Level:
    for (uint64_t k = 0; k < count; ++k)
      to[k * stride] = source.level;
    return;
  case Source::Kind::Signal:
    signals_[size_t(channel)].fill(channel, ticks_, startedAt_, periodNs_,
                                   count, to, stride,
                                   sinePeriods_[periodOf_[size_t(channel)]]);
    return;
  case Source::Kind::Output:
    break;
  }
  // The output's runs of codes; where it has none (it had not started or
  // its queue had run dry) the sample reads what it would read otherwise.
  const AnalogOutput &output = device_.output();
  for (uint64_t k = 0; k < count;) {
    k += output.codesAtLocked(source.output, at(k), periodNs_, count - k,
                              to + k * stride, stride);
    if (k < count) {
      to[k * stride] = sampleAt(channel, ticks_ + k, at(k));
      ++k;
    }
  }
}

AnalogInput::Source AnalogInput::sourceOfLocked(int32_t channel) const {
  const AnalogOutput &output = device_.output();
  const int32_t wired = loopback_[size_t(channel)];
  if (wired < 0)
    return {Source::Kind::Signal, 0, -1};
  if (output.mayPlayLocked(wired))
    return {Source::Kind::Output, 0, wired};
  if (auto level = output.heldLocked(wired))
    return {Source::Kind::Level, *level, wired};
  return {Source::Kind::Signal, 0, -1};
}

uint32_t AnalogInput::sampleFrom(const Source &source, int32_t channel,
                                 uint64_t tick, SimTime t) const {
  switch (source.kind) {
  case Source::Kind::Output:
    return sampleAt(channel, tick, t);
  case Source::Kind::Level:
    return source.level;
  case Source::Kind::Signal:
    break;
  }
  return signals_[size_t(channel)].code(channel, tick, t);
}

uint32_t AnalogInput::sampleAt(int32_t channel, uint64_t tick,
                               SimTime t) const {
  if (const int32_t wired = loopback_[size_t(channel)]; wired >= 0) {
    if (auto code = device_.output().codeAtLocked(wired, t))
      return *code; // the output channel wired to it plays: loopback
    if (auto level = device_.output().heldLocked(wired))
      return *level; // or holds the level that Mv_Set_AO set
  }
  return signals_[size_t(channel)].code(channel, tick, t);
}

// The samples of one channel for `count` ticks from the next one on, each
// at the input's own time and with the impairments (Impairments.h). A
// looped output's codes are taken a run at a time: the ticks whose skew is
// the same lie one period apart on the card's clock.
void AnalogInput::fillImpaired(int32_t channel, uint64_t count, uint32_t *to,
                               size_t stride) {
  constexpr uint32_t kNone = UINT32_MAX;
  const double factor = impair_.loopFactor();
  const int32_t wired = loopback_[size_t(channel)];
  const AnalogOutput &output = device_.output();
  looped_.assign(count, kNone);
  if (wired >= 0 && output.mayPlayLocked(wired)) {
    for (uint64_t k = 0; k < count;) {
      const uint64_t tick = ticks_ + k;
      const uint64_t run = impair_.sameSkew(periodNs_, tick, count - k);
      const SimTime t = impair_.sampleTime(startedAt_, periodNs_, tick) -
                        impair_.loopDelay * periodNs_;
      output.codesAtLocked(wired, t, periodNs_, run, looped_.data() + k, 1);
      k += run;
    }
  }
  const TestSignal &signal = signals_[size_t(channel)];
  const uint64_t seed = signal_.seed();
  uint64_t runEnd = 0;
  SimTime t = 0;
  for (uint64_t k = 0; k < count; ++k, t += periodNs_) {
    const uint64_t tick = ticks_ + k;
    if (k == runEnd) {
      runEnd = k + impair_.sameSkew(periodNs_, tick, count - k);
      t = impair_.sampleTime(startedAt_, periodNs_, tick);
    }
    if (looped_[k] == kNone && wired >= 0) {
      // Before the delayed output has a code, or with none: sample by
      // sample, as a single reading.
      to[k * stride] = impairedAt(channel, tick, t, factor);
      continue;
    }
    const double v =
        wired >= 0
            ? zeroCode_ + (static_cast<double>(looped_[k]) - zeroCode_) * factor
            : signal.value(channel, tick, t);
    to[k * stride] = codeOf(
        impair_.apply(v, zeroCode_, static_cast<double>(t - openedAt_) * 1e-9,
                      seed, channel, tick));
  }
}

uint32_t AnalogInput::impairedAt(int32_t channel, uint64_t tick, SimTime t,
                                 double factor) const {
  const AnalogOutput &output = device_.output();
  std::optional<uint32_t> looped;
  if (const int32_t wired = loopback_[size_t(channel)]; wired >= 0) {
    looped = output.codeAtLocked(wired, t - impair_.loopDelay * periodNs_);
    if (!looped)
      looped = output.heldLocked(wired);
  }
  const double v =
      looped ? zeroCode_ + (static_cast<double>(*looped) - zeroCode_) * factor
             : signals_[size_t(channel)].value(channel, tick, t);
  const double seconds = static_cast<double>(t - openedAt_) * 1e-9;
  return codeOf(
      impair_.apply(v, zeroCode_, seconds, signal_.seed(), channel, tick));
}

// The nearest code of a value, held within the converter's codes.
uint32_t AnalogInput::codeOf(double value) {
  const double held = std::clamp(value, -1.0, double(MV_SAMPLE_CODE_MAX) + 1);
  const double up = held + 0.5;
  const double whole = static_cast<double>(static_cast<int64_t>(up));
  const double rounded = whole > up ? whole - 1 : whole;
  return static_cast<uint32_t>(
      std::clamp(rounded, 0.0, double(MV_SAMPLE_CODE_MAX)));
}

// Counts the samples from stream position `from` to `to` that read either
// end of the scale, each for its channel. Such samples are rare: the
// positions are first counted all together, in one pass the compiler can
// vectorise, and only a range that holds some is gone through by channel.
void AnalogInput::countOverRange(uint64_t from, uint64_t to) {
  uint64_t railed = 0;
  for (uint64_t p = from; p < to;) {
    const uint64_t index = p % kCapacity;
    const uint64_t n = std::min<uint64_t>(to - p, kCapacity - index);
    const uint32_t *samples = buffer_.data() + index;
    // Blocks of a fixed length, which the compiler turns into vector
    // compares; a code is 0 or the highest where code - 1 wraps past it.
    constexpr uint64_t kBlock = 16;
    uint64_t k = 0;
    for (; k + kBlock <= n; k += kBlock) {
      uint32_t inBlock = 0;
      for (uint64_t j = 0; j < kBlock; ++j)
        inBlock += samples[k + j] - 1u >= MV_SAMPLE_CODE_MAX - 1u;
      railed += inBlock;
    }
    for (; k < n; ++k)
      railed += samples[k] - 1u >= MV_SAMPLE_CODE_MAX - 1u;
    p += n;
  }
  if (railed == 0)
    return;
  const size_t perTick = scan_.size();
  size_t i = static_cast<size_t>(from % perTick);
  for (uint64_t p = from; p < to; ++p) {
    const uint32_t s = buffer_[p % kCapacity];
    if (s == 0 || s == MV_SAMPLE_CODE_MAX)
      ++overRange_[size_t(scan_[i])];
    if (++i == perTick)
      i = 0;
  }
}

// Makes room for `count` more samples (at most kCapacity): a full buffer
// drops its oldest ones, as if each new sample pushed one out.
void AnalogInput::makeRoom(uint64_t count) {
  if (acquired_ + count - removed_ > kCapacity)
    dropUntil(acquired_ + count - kCapacity);
}

// Drops the buffered samples before stream position `position`: an overrun.
void AnalogInput::dropUntil(uint64_t position) {
  if (position <= removed_)
    return;
  lost_ += position - removed_;
  lostSinceBlock_ += position - removed_;
  removed_ = position;
  overrunPending_ = overflowSinceState_ = true;
}

// The block's storage is the last block's again (the request's blocks are
// up to 4 MB each): only a longer block than before grows it. Should a
// callback start another delivery meanwhile, that one allocates its own.
std::vector<uint32_t> AnalogInput::takeBlock(uint32_t length) {
  std::vector<uint32_t> block = std::exchange(spareBlock_, {});
  block.resize(length);
  copyOut(block.data(), length);
  return block;
}

// Copies the oldest `count` buffered samples out and removes them: the part
// up to the buffer's end, then the part that wrapped to its start.
void AnalogInput::copyOut(uint32_t *to, uint64_t count) {
  const uint64_t first = removed_ % kCapacity;
  const uint64_t head = std::min<uint64_t>(count, kCapacity - first);
  std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(first), head, to);
  std::copy_n(buffer_.begin(), count - head, to + head);
  removed_ += count;
}

// Schedules the next block of the active request for the moment its last
// sample is acquired (at once when it already is).
void AnalogInput::scheduleBlockLocked() {
  if (!request_.active || !running_ || blockEvent_ != 0)
    return;
  const uint64_t last = removed_ + request_.blockLength - 1;
  const uint64_t tick = last / scan_.size();
  const SimTime at = startedAt_ + static_cast<SimTime>(tick) * periodNs_;
  const uint64_t generation = request_.generation;
  blockEvent_ =
      scheduleLocked(at, [this, generation] { blockDue(generation); });
}

uint64_t AnalogInput::scheduleLocked(SimTime at, std::function<void()> body) {
  const uint64_t key = nextEventKey_++;
  events_[key] = clock_.schedule(at, [this, key, body = std::move(body)] {
    // The callback may close the device; the reference keeps it alive until
    // the event has ended. (When the handle is already gone, the closing
    // thread waits for this event instead.)
    const std::shared_ptr<Device> keep =
        Card::instance().device(device_.handle());
    body();
    std::lock_guard lock(device_.mutex());
    events_.erase(key);
  });
  return key;
}

void AnalogInput::blockDue(uint64_t generation) {
  std::unique_lock lock(device_.mutex());
  blockEvent_ = 0;
  if (!request_.active || request_.generation != generation)
    return;
  acquireUntilLocked(clock_.now());
  if (acquired_ - removed_ >= request_.blockLength) {
    std::vector<uint32_t> block = takeBlock(request_.blockLength);
    const uint64_t lost = std::exchange(lostSinceBlock_, 0);
    handOver(lock, block,
             static_cast<uint32_t>(std::min<uint64_t>(lost, UINT32_MAX)));
    spareBlock_ = std::move(block);
  }
  if (request_.active && request_.generation == generation)
    scheduleBlockLocked();
}

// Calls the callback with one block, without the lock. The callback's first
// value is the block's number since the request began, the second the
// number of samples lost to overruns just before this block.
void AnalogInput::handOver(std::unique_lock<std::mutex> &lock,
                           const std::vector<uint32_t> &block, uint32_t lost) {
  const MvDataCallback callback = request_.callback;
  const uint32_t number = ++request_.blocks;
  ++blocksDelivered_;
  static const uint32_t none = 0; // a valid address also for no samples
  const uint32_t *samples = block.empty() ? &none : block.data();
  lock.unlock();
  callback(number, lost, samples, static_cast<uint32_t>(block.size()));
  lock.lock();
}

// Ends the data request and waits for a block that is being delivered, so
// that no callback runs once this returns (unless it is called from the
// callback itself). Releases the lock.
void AnalogInput::endDelivery(std::unique_lock<std::mutex> &lock) {
  request_.active = false;
  blockEvent_ = 0;
  std::vector<Clock::EventId> ids;
  for (const auto &[key, id] : events_)
    ids.push_back(id);
  events_.clear();
  lock.unlock();
  for (Clock::EventId id : ids)
    clock_.cancel(id);
}

} // namespace simcard
