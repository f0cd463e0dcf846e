#include "TestSignal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simcard {

namespace {

constexpr double kMaxCode = 4095.0;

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

// Where a node was written; copies of a table lose their source, and then
// the line of the [[device]] table serves.
int64_t lineOf(const DeviceConfig &device, const toml::node &node) {
  const auto line = static_cast<int64_t>(node.source().begin.line);
  return line > 0 ? line : device.line;
}

double number(const DeviceConfig &device, const toml::table &table,
              const char *key, double fallback) {
  const toml::node *node = table.get(key);
  if (!node)
    return fallback;
  if (auto v = node->value<double>())
    return *v;
  throw ConfigError(device.file, lineOf(device, *node),
                    std::string("device.input.") + key, "must be a number");
}

} // namespace

std::optional<TestSignal> TestSignal::make(const std::string &kind,
                                           double amplitude, double offset,
                                           double frequency, uint64_t seed) {
  const auto k = kindNamed(kind);
  if (!k || !std::isfinite(amplitude) || amplitude < 0 ||
      !std::isfinite(offset) || !std::isfinite(frequency) || frequency < 0)
    return std::nullopt;
  TestSignal signal;
  signal.kind_ = *k;
  signal.amplitude_ = amplitude;
  signal.offset_ = offset;
  signal.frequency_ = frequency;
  signal.seed_ = seed;
  return signal;
}

TestSignal TestSignal::fromDevice(const DeviceConfig &device) {
  const toml::node *node = device.settings.get("input");
  if (!node)
    return TestSignal();
  const toml::table *table = node->as_table();
  const int64_t line = lineOf(device, *node);
  if (!table)
    throw ConfigError(device.file, line, "device.input",
                      "must be a table: input = { kind = \"sine\", ... }");
  std::string kind = "sine";
  if (const toml::node *k = table->get("kind")) {
    if (!k->is_string())
      throw ConfigError(device.file, line, "device.input.kind",
                        "must be a text in quotes");
    kind = k->as_string()->get();
  }
  uint64_t seed = 1;
  if (const toml::node *s = table->get("seed")) {
    if (!s->is_integer() || s->as_integer()->get() < 0)
      throw ConfigError(device.file, line, "device.input.seed",
                        "must be a whole number, 0 or more");
    seed = static_cast<uint64_t>(s->as_integer()->get());
  }
  auto signal = make(kind, number(device, *table, "amplitude", 1000.0),
                     number(device, *table, "offset", 2048.0),
                     number(device, *table, "frequency", 50.0), seed);
  if (!signal)
    throw ConfigError(device.file, line, "device.input",
                      "kind must be \"sine\", \"constant\" or \"noise\"; "
                      "amplitude and frequency 0 or more");
  return *signal;
}

uint32_t TestSignal::code(int32_t channel, uint64_t tick, SimTime t) const {
  double value = offset_;
  switch (kind_) {
  case Kind::Sine: {
    // Only the fraction of the current period matters; taking it first
    // keeps the phase exact after days of card time.
    const double cycles =
        frequency_ * (static_cast<double>(t) / kNanosPerSecond);
    value += amplitude_ *
             std::sin(2 * std::numbers::pi * (cycles - std::floor(cycles)));
    break;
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
  return static_cast<uint32_t>(std::clamp(std::round(value), 0.0, kMaxCode));
}

} // namespace simcard
