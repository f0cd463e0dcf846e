#include "TestSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "CaptureReading.h"
#include "CsvReader.h"
#include "SampleClock.h"
#include "Schema.h"
#include "SessionReader.h"
#include "SignalFile.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

constexpr double kMaxCode = MV_SAMPLE_CODE_MAX;

// floor(x) for |x| < 2^63, without a call into the maths library: the
// sine needs two for each sample.
double floorOf(double x) {
  const double whole = static_cast<double>(static_cast<int64_t>(x));
  return whole > x ? whole - 1 : whole;
}

// A well-mixed 64-bit hash (splitmix64): noise that needs no state, so a
// sample's value depends only on the seed, the channel and the tick.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::optional<TestSignal::Kind> kindNamed(const std::string &name) {
  using Kind = TestSignal::Kind;
  static const std::pair<const char *, Kind> names[] = {
      {"sine", Kind::Sine},         {"square", Kind::Square},
      {"triangle", Kind::Triangle}, {"sawtooth", Kind::Sawtooth},
      {"constant", Kind::Constant}, {"noise", Kind::Noise}};
  for (const auto &[text, kind] : names)
    if (name == text)
      return kind;
  return std::nullopt;
}

bool isChannelNumber(std::string_view key) {
  return key.size() == 1 && key[0] >= '0' && key[0] < '0' + kInputChannels;
}

// The input's keys as one channel reads them: its own table input.N (when
// it has one) before the input table. Errors name the key where it was
// written.
struct Scope {
  const DeviceConfig &device;
  const toml::table &common;
  const toml::table *own = nullptr;
  int channel = -1;

  bool ownHas(const char *key) const { return own && own->get(key); }
  const toml::node *get(const char *key) const {
    return ownHas(key) ? own->get(key) : common.get(key);
  }
  std::string pathOf(const std::string &key) const {
    const std::string table = own && (key.empty() || own->get(key))
                                  ? "input." + std::to_string(channel)
                                  : std::string("input");
    return key.empty() ? table : table + "." + key;
  }
  [[noreturn]] void fail(const std::string &key,
                         const std::string &message) const {
    const std::string path = pathOf(key);
    throw ConfigError(device.file, device.lineOf(path), "device." + path,
                      message);
  }
};

// The value of an input key, judged by the schema; null when it is not
// written.
const toml::node *checked(const Scope &scope, const char *key) {
  const toml::node *node = scope.get(key);
  const schema::Judgement judgement =
      schema::judge(schema::key(std::string("device.input.") + key), node);
  if (!judgement.accepted())
    scope.fail(key, judgement.reason);
  return node;
}

double number(const Scope &scope, const char *key, double fallback) {
  const toml::node *node = checked(scope, key);
  return node ? *node->value<double>() : fallback;
}

// A misspelt key would otherwise be ignored and leave the default in force.
// A channel's table holds the input's keys, not other channels' tables.
void checkKeys(const Scope &scope, const toml::table &table, bool channel) {
  for (const auto &entry : table) {
    const std::string key(entry.first.str());
    if (key.find('.') != std::string::npos ||
        (channel && isChannelNumber(key)) ||
        !schema::find("device.input." + key))
      throw ConfigError(scope.device.file,
                        scope.device.lineOf(scope.pathOf("") + "." + key),
                        "device." + scope.pathOf("") + "." + key,
                        "unknown key (known: kind, amplitude, offset, "
                        "frequency, phase, seed, path, loop, channels" +
                            std::string(channel ? "" : ", 0 to 7") + ")");
  }
}

// A relative file name is taken from the configuration file's folder, so a
// configuration and its recordings can move together.
std::string resolvePath(const DeviceConfig &device, const std::string &name) {
  const std::filesystem::path path(name);
  if (path.is_absolute() || device.file.empty())
    return name;
  return (std::filesystem::path(device.file).parent_path() / path).string();
}

// The file channel of each input channel from `channels` ("A1,A0" or
// "1,0": by name or number, from 0); in order when it is not given, and
// for a one-channel signal file every input reads its channel. A channel's
// own table names the one file channel it plays.
std::vector<int> readChannels(const Scope &scope, const AnalogCapture &capture,
                              bool inOrder) {
  const toml::node *node = checked(scope, "channels");
  std::vector<int> channelOf;
  if (!node || node->as_string()->get().empty()) {
    if (inOrder)
      for (size_t c = 0; c < capture.channels.size(); ++c)
        channelOf.push_back(static_cast<int>(c));
    return channelOf;
  }
  const std::string text = node->as_string()->get();
  std::string names;
  for (const std::string &name : capture.names)
    names += (names.empty() ? "" : ", ") + name;
  size_t from = 0;
  while (true) {
    const size_t comma = text.find(',', from);
    std::string item = text.substr(from, comma - from);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    int chosen = -1;
    for (size_t c = 0; c < capture.names.size(); ++c)
      if (capture.names[c] == item)
        chosen = static_cast<int>(c);
    if (chosen < 0 && !item.empty() &&
        item.find_first_not_of("0123456789") == std::string::npos &&
        item.size() < 4 && std::stoul(item) < capture.channels.size())
      chosen = static_cast<int>(std::stoul(item));
    if (chosen < 0)
      scope.fail("channels", "\"" + item + "\" is no channel of the file (" +
                                 names + ", or their numbers from 0)");
    if (channelOf.size() == size_t(kInputChannels))
      scope.fail("channels", "more than the input's 8 channels");
    channelOf.push_back(chosen);
    if (comma == std::string::npos)
      break;
    from = comma + 1;
  }
  if (scope.ownHas("channels")) {
    if (channelOf.size() != 1)
      scope.fail("channels",
                 "one file channel for input " + std::to_string(scope.channel));
    std::vector<int> one(size_t(scope.channel) + 1, -1);
    one.back() = channelOf.front();
    return one;
  }
  return channelOf;
}

TestSignal readRecording(const Scope &scope, const ConverterRange &range,
                         bool loop) {
  const toml::node *name = checked(scope, "path");
  if (!name)
    scope.fail("path", "missing: the signal file to play");
  if (name->as_string()->get().empty())
    scope.fail("path", "must be a file name in quotes");
  const std::string given = name->as_string()->get();
  const std::string path = resolvePath(scope.device, given);
  const std::string extension = captureExtension(path);
  const bool capture = extension == ".sr" || extension == ".csv";
  AnalogCapture file;
  try {
    file = readAnalogCapture(path, range);
  } catch (const std::runtime_error &e) {
    scope.fail("path", e.what());
  }
  if (file.names.empty())
    file.names.push_back("0");
  std::vector<int> channelOf = readChannels(scope, file, capture);
  std::optional<TestSignal> signal =
      TestSignal::capture(std::move(file), std::move(channelOf), loop, given);
  if (!signal)
    scope.fail("path", path + ": holds no samples");
  return *signal;
}

bool readLoop(const Scope &scope) {
  const toml::node *node = checked(scope, "loop");
  return node && node->as_boolean()->get();
}

// The signal the scope's keys describe; every key written gets its
// verdict, also one the kind does not read.
TestSignal readSignal(const Scope &scope, const ConverterRange &range) {
  for (const toml::table *table : {&scope.common, scope.own}) {
    if (!table)
      continue;
    for (const auto &entry : *table) {
      const std::string key(entry.first.str());
      if (!isChannelNumber(key))
        checked(scope, key.c_str());
    }
  }
  const toml::node *k = checked(scope, "kind");
  const std::string kind = k ? std::string(k->as_string()->get())
                             : schema::key("device.input.kind").fallback;
  if (kind == "file")
    return readRecording(scope, range, readLoop(scope));
  const toml::node *s = checked(scope, "seed");
  const uint64_t seed =
      s ? static_cast<uint64_t>(s->as_integer()->get()) : kDefaultSignalSeed;
  auto signal = TestSignal::make(
      kind, number(scope, "amplitude", kDefaultSignalAmplitude),
      number(scope, "offset", kDefaultSignalOffset),
      number(scope, "frequency", kDefaultSignalFrequency), seed,
      number(scope, "phase", 0));
  return *signal;
}

const toml::table *inputTable(const DeviceConfig &device) {
  const toml::node *node = device.settings.get("input");
  if (!node)
    return nullptr;
  const toml::table *table = node->as_table();
  if (!table)
    throw ConfigError(device.file, device.lineOf("input"), "device.input",
                      "must be a table: input = { kind = \"sine\", ... }");
  return table;
}

} // namespace

std::optional<TestSignal> TestSignal::make(const std::string &kind,
                                           double amplitude, double offset,
                                           double frequency, uint64_t seed,
                                           double phase) {
  const auto k = kindNamed(kind);
  const auto within = [](double v, double min, double max) {
    return v >= min && v <= max;
  };
  if (!k || !within(amplitude, 0, kMaxAmplitude) ||
      !within(offset, -kMaxOffset, kMaxOffset) ||
      !within(frequency, 0, kMaxFrequency) ||
      !within(phase, -kMaxPhase, kMaxPhase))
    return std::nullopt;
  TestSignal signal;
  signal.kind_ = *k;
  signal.amplitude_ = amplitude;
  signal.offset_ = offset;
  signal.frequency_ = frequency;
  signal.seed_ = seed;
  signal.phase_ = phase;
  signal.turns_ = phase / 360;
  return signal;
}

std::optional<TestSignal> TestSignal::recording(std::vector<uint16_t> codes,
                                                bool loop) {
  if (codes.empty())
    return std::nullopt;
  AnalogCapture capture;
  capture.channels.push_back(std::move(codes));
  TestSignal signal;
  signal.kind_ = Kind::File;
  signal.recording_ = std::make_shared<const AnalogCapture>(std::move(capture));
  signal.loop_ = loop;
  return signal;
}

std::optional<TestSignal> TestSignal::capture(AnalogCapture capture,
                                              std::vector<int> channelOf,
                                              bool loop, std::string name) {
  size_t longest = 0;
  for (const std::vector<uint16_t> &codes : capture.channels)
    longest = std::max(longest, codes.size());
  if (longest == 0)
    return std::nullopt;
  TestSignal signal;
  signal.kind_ = Kind::File;
  signal.recording_ = std::make_shared<const AnalogCapture>(std::move(capture));
  signal.channelOf_ = std::move(channelOf);
  signal.loop_ = loop;
  signal.name_ = std::move(name);
  return signal;
}

uint64_t TestSignal::captureIndex(uint64_t tick) const {
  const double rate = recording_->rate;
  if (!(rate > 0) || periodNs_ <= 0 ||
      sampleclock::periodFor(rate) == periodNs_)
    return tick;
  // The capture's last sample at or before the acquisition's sample time;
  // the small allowance keeps a time that falls on a capture sample on it.
  const long double at =
      static_cast<long double>(tick) * periodNs_ * rate / 1e9L;
  return static_cast<uint64_t>(std::floor(at + 1e-9L));
}

std::string TestSignal::resampling(SimTime periodNs) const {
  if (kind_ != Kind::File || !recording_ || !(recording_->rate > 0) ||
      sampleclock::periodFor(recording_->rate) == periodNs)
    return {};
  char text[256];
  std::snprintf(text, sizeof text,
                "plays %s, recorded at %.10g samples per second, at %.10g "
                "samples per second: each recorded sample is held until the "
                "next is due (no interpolation)",
                name_.c_str(), recording_->rate, sampleclock::rateOf(periodNs));
  return text;
}

TestSignal TestSignal::fromDevice(const DeviceConfig &device,
                                  const ConverterRange &range) {
  const toml::table *table = inputTable(device);
  if (!table)
    return TestSignal();
  const Scope scope{device, *table};
  checkKeys(scope, *table, false);
  for (int channel = 0; channel < kInputChannels; ++channel) {
    const std::string name = "input." + std::to_string(channel);
    const schema::Judgement judgement = schema::judge(
        schema::key("device." + name), table->get(std::to_string(channel)));
    if (!judgement.accepted())
      throw ConfigError(device.file, device.lineOf(name), "device." + name,
                        judgement.reason);
  }
  return readSignal(scope, range);
}

bool TestSignal::hasOwnTable(const DeviceConfig &device, int channel) {
  const toml::node *node = device.settings.get("input");
  return node && node->as_table() &&
         node->as_table()->get(std::to_string(channel));
}

TestSignal TestSignal::ofChannel(const DeviceConfig &device, int channel,
                                 const TestSignal &common,
                                 const ConverterRange &range) {
  if (!hasOwnTable(device, channel))
    return common;
  const toml::table &table = *device.settings.get("input")->as_table();
  const Scope scope{device, table,
                    table.get(std::to_string(channel))->as_table(), channel};
  checkKeys(scope, *scope.own, true);
  return readSignal(scope, range);
}

int TestSignal::fileChannel(int32_t channel) const {
  if (kind_ != Kind::File)
    return -1;
  if (channelOf_.empty())
    return 0;
  return static_cast<size_t>(channel) < channelOf_.size()
             ? channelOf_[static_cast<size_t>(channel)]
             : -1;
}

std::string TestSignal::describe(int32_t channel, int output) const {
  if (output >= 0)
    return "output " + std::to_string(output) + ", else " + describe(channel);
  char text[512];
  const auto g = [](double v) { return schema::boundText(v); };
  switch (kind_) {
  case Kind::File: {
    const int c = fileChannel(channel);
    const std::string which =
        c < 0 ? std::string("no channel")
              : "channel " + (static_cast<size_t>(c) < recording_->names.size()
                                  ? recording_->names[size_t(c)]
                                  : std::to_string(c));
    std::snprintf(text, sizeof text, "file %s, %s%s", name_.c_str(),
                  which.c_str(), loop_ ? ", loop" : "");
    return text;
  }
  case Kind::Constant:
    std::snprintf(text, sizeof text, "constant %s", g(offset_).c_str());
    return text;
  case Kind::Noise:
    std::snprintf(text, sizeof text, "noise %s around %s, seed %llu",
                  g(amplitude_).c_str(), g(offset_).c_str(),
                  static_cast<unsigned long long>(seed_));
    return text;
  default:
    break;
  }
  std::snprintf(text, sizeof text, "%s %s around %s, %s Hz%s%s", kindName(),
                g(amplitude_).c_str(), g(offset_).c_str(),
                g(frequency_).c_str(), phase_ != 0 ? ", phase " : "",
                phase_ != 0 ? (g(phase_) + " deg").c_str() : "");
  return text;
}

bool TestSignal::sameAs(const TestSignal &other) const {
  return kind_ == other.kind_ && amplitude_ == other.amplitude_ &&
         offset_ == other.offset_ && frequency_ == other.frequency_ &&
         seed_ == other.seed_ && phase_ == other.phase_ &&
         recording_ == other.recording_ && channelOf_ == other.channelOf_ &&
         loop_ == other.loop_;
}

uint32_t TestSignal::fileCode(int32_t channel, uint64_t tick) const {
  const int source = fileChannel(channel);
  if (source < 0 || static_cast<size_t>(source) >= recording_->channels.size())
    return kIdleCode;
  const std::vector<uint16_t> &codes =
      recording_->channels[static_cast<size_t>(source)];
  const uint64_t index = captureIndex(tick);
  if (codes.empty() || (index >= codes.size() && !loop_))
    return kIdleCode;
  return codes[index % codes.size()];
}

double TestSignal::noiseAt(int32_t channel, uint64_t tick) const {
  const uint64_t h =
      mix(seed_ ^ mix(tick * 64 + static_cast<uint64_t>(channel)));
  const double unit = static_cast<double>(h >> 11) * 0x1.0p-53; // 0..1
  return offset_ + amplitude_ * (2 * unit - 1);
}

uint32_t TestSignal::code(int32_t channel, uint64_t tick, SimTime t) const {
  switch (kind_) {
  case Kind::File:
    return fileCode(channel, tick);
  case Kind::Sine: {
    double distance = 0;
    return inRange(roundedSineAt(t, distance));
  }
  case Kind::Square:
  case Kind::Triangle:
  case Kind::Sawtooth:
    return inRange(std::round(waveAt(t)));
  case Kind::Constant:
    break;
  case Kind::Noise:
    return inRange(std::round(noiseAt(channel, tick)));
  }
  return inRange(std::round(offset_));
}

double TestSignal::value(int32_t channel, uint64_t tick, SimTime t) const {
  switch (kind_) {
  case Kind::File:
    return fileCode(channel, tick);
  case Kind::Sine: {
    const double cycles = frequency_ * (static_cast<double>(t) * 1e-9) + turns_;
    return offset_ + amplitude_ * sines_->ofTurn(cycles - floorOf(cycles));
  }
  case Kind::Square:
  case Kind::Triangle:
  case Kind::Sawtooth:
    return waveAt(t);
  case Kind::Constant:
    break;
  case Kind::Noise:
    return noiseAt(channel, tick);
  }
  return offset_;
}

double TestSignal::waveAt(SimTime t) const {
  const double cycles = frequency_ * (static_cast<double>(t) * 1e-9) + turns_;
  const double u = cycles - floorOf(cycles);
  double shape = 0;
  switch (kind_) {
  case Kind::Square:
    shape = u < 0.5 ? 1 : -1;
    break;
  case Kind::Triangle:
    shape = u < 0.25 ? 4 * u : u < 0.75 ? 2 - 4 * u : 4 * u - 4;
    break;
  default: // Kind::Sawtooth
    shape = u < 0.5 ? 2 * u : 2 * u - 2;
    break;
  }
  return offset_ + amplitude_ * shape;
}

uint32_t TestSignal::inRange(double rounded) {
  return static_cast<uint32_t>(std::clamp(rounded, 0.0, kMaxCode));
}

void TestSignal::fill(int32_t channel, uint64_t tick, SimTime start,
                      SimTime step, uint64_t count, uint32_t *to, size_t stride,
                      SinePeriod &period) const {
  switch (kind_) {
  case Kind::Sine:
    fillSine(tick, start, step, count, to, stride, period);
    return;
  case Kind::Constant: {
    const uint32_t level = code(channel, tick, start);
    for (uint64_t k = 0; k < count; ++k)
      to[k * stride] = level;
    return;
  }
  default:
    break;
  }
  for (uint64_t k = 0; k < count; ++k, ++tick)
    to[k * stride] =
        code(channel, tick, start + static_cast<SimTime>(tick) * step);
}

// Where the samples repeat, the first period's codes are kept and each
// later sample takes the code kept for its place in the period: the value
// is the same, only the rounding errors of working it out differ. A code
// kept is taken only where the estimate it came from lay farther from a
// half-way point than the estimate's error then and the exact value's
// error then and now (each within marginAt, which grows with the time):
// there the exact value rounds the same way. Elsewhere, and in the first
// period, each sample is worked out.
void TestSignal::fillSine(uint64_t tick, SimTime start, SimTime step,
                          uint64_t count, uint32_t *to, size_t stride,
                          SinePeriod &period) const {
  period.use({amplitude_, offset_, frequency_, start, step, phase_});
  const uint64_t length = period.length();
  const SimTime last = start + static_cast<SimTime>(tick + count) * step;
  const double threshold =
      3 * marginAt(frequency_ * (static_cast<double>(last) * 1e-9));
  uint64_t index = length ? tick % length : 0;
  for (uint64_t k = 0; k < count; ++k, ++tick) {
    uint32_t code = 0;
    if (length && tick < period.kept()) {
      code = period.code(tick); // this very sample, on another channel
    } else if (length && tick >= length && period.kept() == length &&
               period.distance(index) > threshold) {
      code = period.code(index);
    } else {
      double distance = 0;
      code = inRange(
          roundedSineAt(start + static_cast<SimTime>(tick) * step, distance));
      if (length && tick == period.kept() && tick < length)
        period.keep(code, distance);
    }
    to[k * stride] = code;
    if (++index == length)
      index = 0;
  }
}

// The product's rounding moves the phase by at most 6e-16 of the cycles
// counted; the table is within 1e-14 of std::sin.
double TestSignal::marginAt(double cycles) const {
  return 1e-8 + amplitude_ * cycles * 1e-14;
}

// The sine is worked out for every sample, up to 500,000 times a second, so
// it is first estimated cheaply: a multiplication for the division, the
// table for std::sin. The estimate is within `margin` of the exact value and
// rounds to the same code unless it lies that close to a half-way point;
// only there is the exact value needed.
double TestSignal::roundedSineAt(SimTime t, double &distance) const {
  const double cycles = frequency_ * (static_cast<double>(t) * 1e-9) + turns_;
  const double quick =
      offset_ + amplitude_ * sines_->ofTurn(cycles - floorOf(cycles));
  const double below = floorOf(quick);
  const double fraction = quick - below;
  distance = std::abs(fraction - 0.5);
  if (distance > marginAt(cycles))
    return fraction < 0.5 ? below : below + 1;
  distance = 0;
  return std::round(exactSineAt(t));
}

double TestSignal::exactSineAt(SimTime t) const {
  // Only the fraction of the current period matters; taking it first keeps
  // the phase exact after days of card time.
  const double cycles =
      frequency_ * (static_cast<double>(t) / kNanosPerSecond) + turns_;
  return offset_ + amplitude_ * std::sin(2 * std::numbers::pi *
                                         (cycles - std::floor(cycles)));
}

const char *TestSignal::kindName() const {
  switch (kind_) {
  case Kind::Sine:
    return "sine";
  case Kind::Constant:
    return "constant";
  case Kind::Noise:
    return "noise";
  case Kind::Square:
    return "square";
  case Kind::Triangle:
    return "triangle";
  case Kind::Sawtooth:
    return "sawtooth";
  case Kind::File:
    break;
  }
  return "file";
}

} // namespace simcard
