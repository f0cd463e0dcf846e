#include "TestSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "Schema.h"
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
  if (name == "sine")
    return TestSignal::Kind::Sine;
  if (name == "constant")
    return TestSignal::Kind::Constant;
  if (name == "noise")
    return TestSignal::Kind::Noise;
  return std::nullopt;
}

// Fails for a key of the device's input table ("" for the table itself),
// naming the line where that key was written.
[[noreturn]] void fail(const DeviceConfig &device, const std::string &key,
                       const std::string &message) {
  const std::string path = key.empty() ? "input" : "input." + key;
  throw ConfigError(device.file, device.lineOf(path), "device." + path,
                    message);
}

// The value of an input key, judged by the schema; null when it is not
// written.
const toml::node *checked(const DeviceConfig &device, const toml::table &table,
                          const char *key) {
  const toml::node *node = table.get(key);
  const schema::Judgement judgement =
      schema::judge(schema::key(std::string("device.input.") + key), node);
  if (!judgement.accepted())
    fail(device, key, judgement.reason);
  return node;
}

double number(const DeviceConfig &device, const toml::table &table,
              const char *key, double fallback) {
  const toml::node *node = checked(device, table, key);
  return node ? *node->value<double>() : fallback;
}

// A misspelt key would otherwise be ignored and leave the default in force.
void checkKeys(const DeviceConfig &device, const toml::table &table) {
  for (const auto &entry : table) {
    const std::string key(entry.first.str());
    if (key.find('.') != std::string::npos ||
        !schema::find("device.input." + key))
      fail(device, key,
           "unknown key (known: kind, amplitude, offset, frequency, seed, "
           "path, loop)");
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

std::vector<uint16_t> readRecording(const DeviceConfig &device,
                                    const toml::table &table) {
  const toml::node *name = checked(device, table, "path");
  if (!name)
    fail(device, "path", "missing: the signal file to play");
  if (name->as_string()->get().empty())
    fail(device, "path", "must be a file name in quotes");
  try {
    return SignalFile::load(resolvePath(device, name->as_string()->get()));
  } catch (const std::runtime_error &e) {
    fail(device, "path", e.what());
  }
}

bool readLoop(const DeviceConfig &device, const toml::table &table) {
  const toml::node *node = checked(device, table, "loop");
  return node && node->as_boolean()->get();
}

} // namespace

std::optional<TestSignal> TestSignal::make(const std::string &kind,
                                           double amplitude, double offset,
                                           double frequency, uint64_t seed) {
  const auto k = kindNamed(kind);
  const auto within = [](double v, double min, double max) {
    return v >= min && v <= max;
  };
  if (!k || !within(amplitude, 0, kMaxAmplitude) ||
      !within(offset, -kMaxOffset, kMaxOffset) ||
      !within(frequency, 0, kMaxFrequency))
    return std::nullopt;
  TestSignal signal;
  signal.kind_ = *k;
  signal.amplitude_ = amplitude;
  signal.offset_ = offset;
  signal.frequency_ = frequency;
  signal.seed_ = seed;
  return signal;
}

std::optional<TestSignal> TestSignal::recording(std::vector<uint16_t> codes,
                                                bool loop) {
  if (codes.empty())
    return std::nullopt;
  TestSignal signal;
  signal.kind_ = Kind::File;
  signal.recording_ =
      std::make_shared<const std::vector<uint16_t>>(std::move(codes));
  signal.loop_ = loop;
  return signal;
}

TestSignal TestSignal::fromDevice(const DeviceConfig &device) {
  const toml::node *node = device.settings.get("input");
  if (!node)
    return TestSignal();
  const toml::table *table = node->as_table();
  if (!table)
    fail(device, "", "must be a table: input = { kind = \"sine\", ... }");
  checkKeys(device, *table);
  // Every key written gets its verdict, also one the kind does not read.
  for (const auto &entry : *table)
    checked(device, *table, std::string(entry.first.str()).c_str());
  const toml::node *k = checked(device, *table, "kind");
  const std::string kind = k ? std::string(k->as_string()->get())
                             : schema::key("device.input.kind").fallback;
  if (kind == "file") {
    const bool loop = readLoop(device, *table);
    return *recording(readRecording(device, *table), loop);
  }
  const toml::node *s = checked(device, *table, "seed");
  const uint64_t seed =
      s ? static_cast<uint64_t>(s->as_integer()->get()) : kDefaultSignalSeed;
  auto signal =
      make(kind, number(device, *table, "amplitude", kDefaultSignalAmplitude),
           number(device, *table, "offset", kDefaultSignalOffset),
           number(device, *table, "frequency", kDefaultSignalFrequency), seed);
  return *signal;
}

uint32_t TestSignal::code(int32_t channel, uint64_t tick, SimTime t) const {
  double value = offset_;
  switch (kind_) {
  case Kind::File: {
    const std::vector<uint16_t> &codes = *recording_;
    if (tick >= codes.size() && !loop_)
      return kIdleCode;
    return codes[tick % codes.size()];
  }
  case Kind::Sine: {
    double distance = 0;
    return inRange(roundedSineAt(t, distance));
  }
  case Kind::Constant:
    break;
  case Kind::Noise: {
    const uint64_t h =
        mix(seed_ ^ mix(tick * 64 + static_cast<uint64_t>(channel)));
    const double unit = static_cast<double>(h >> 11) * 0x1.0p-53; // 0..1
    value += amplitude_ * (2 * unit - 1);
    break;
  }
  }
  return inRange(std::round(value));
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
  case Kind::Noise:
  case Kind::File:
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
  period.use({amplitude_, offset_, frequency_, start, step});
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
  const double cycles = frequency_ * (static_cast<double>(t) * 1e-9);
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
  const double cycles = frequency_ * (static_cast<double>(t) / kNanosPerSecond);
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
  case Kind::File:
    break;
  }
  return "file";
}

} // namespace simcard
