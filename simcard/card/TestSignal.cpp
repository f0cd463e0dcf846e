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
  case Kind::Sine:
    return inRange(roundedSineAt(t));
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

// The sine is worked out for every sample, up to 500,000 times a second, so
// it is first estimated cheaply: a multiplication for the division, the
// table for std::sin. The estimate is within `margin` of the exact value and
// rounds to the same code unless it lies that close to a half-way point;
// only there is the exact value needed.
double TestSignal::roundedSineAt(SimTime t) const {
  const double cycles = frequency_ * (static_cast<double>(t) * 1e-9);
  const double quick =
      offset_ + amplitude_ * sines_->ofTurn(cycles - std::floor(cycles));
  // The product's rounding moves the phase by at most 6e-16 of the cycles
  // counted; the table is within 1e-14 of std::sin.
  const double margin = 1e-8 + amplitude_ * cycles * 1e-14;
  const double below = std::floor(quick);
  const double fraction = quick - below;
  if (std::abs(fraction - 0.5) > margin)
    return fraction < 0.5 ? below : below + 1;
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
