#include "Impairments.h"

#include <cmath>
#include <numbers>
#include <string>

#include "Schema.h"

namespace simcard {

namespace {

// splitmix64, as the test signal's noise: no state, so a sample's value
// depends only on the seed, the channel and the tick.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The value of a key of the impair table, judged by the schema; null when
// it is not written.
const toml::node *checked(const DeviceConfig &device, const toml::table &table,
                          const std::string &key) {
  const toml::node *node = table.get(key);
  const schema::Judgement judgement =
      schema::judge(schema::key("device.impair." + key), node);
  if (!judgement.accepted())
    throw ConfigError(device.file, device.lineOf("impair." + key),
                      "device.impair." + key, judgement.reason);
  return node;
}

double number(const DeviceConfig &device, const toml::table &table,
              const char *key) {
  const toml::node *node = checked(device, table, key);
  return node ? *node->value<double>() : 0.0;
}

} // namespace

Impairments Impairments::fromDevice(const DeviceConfig &device) {
  Impairments impair;
  const toml::node *node = device.settings.get("impair");
  if (!node)
    return impair;
  const toml::table *table = node->as_table();
  if (!table)
    throw ConfigError(device.file, device.lineOf("impair"), "device.impair",
                      "must be a table: impair = { noise_rms = 0.5, ... }");
  for (const auto &entry : *table) {
    const std::string key(entry.first.str());
    if (key.find('.') != std::string::npos ||
        !schema::find("device.impair." + key))
      throw ConfigError(device.file, device.lineOf("impair." + key),
                        "device.impair." + key,
                        "unknown key (known: noise_rms, drift, gain_error, "
                        "loop_delay, loop_attenuation, clock_ppm)");
  }
  impair.noiseRms = number(device, *table, "noise_rms");
  impair.drift = number(device, *table, "drift");
  impair.gainError = number(device, *table, "gain_error");
  if (const toml::node *delay = checked(device, *table, "loop_delay"))
    impair.loopDelay = delay->as_integer()->get();
  impair.loopAttenuation = number(device, *table, "loop_attenuation");
  impair.clockPpm = number(device, *table, "clock_ppm");
  return impair;
}

double Impairments::loopFactor() const {
  return loopAttenuation == 0 ? 1.0 : std::pow(10.0, -loopAttenuation / 20);
}

SimTime Impairments::sampleTime(SimTime start, SimTime period,
                                uint64_t tick) const {
  const SimTime nominal = static_cast<SimTime>(tick) * period;
  if (clockPpm == 0)
    return start + nominal;
  return start + nominal +
         std::llround(static_cast<double>(nominal) * clockPpm * 1e-6);
}

double Impairments::apply(double v, double zero, double seconds, uint64_t seed,
                          int32_t channel, uint64_t tick) const {
  double out = v;
  if (gainError != 0)
    out = zero + (v - zero) * (1 + gainError);
  out += drift * seconds;
  if (noiseRms != 0)
    out += noiseRms * gaussian(seed, channel, tick);
  return out;
}

// Box and Muller's transform of two uniform numbers of the hash, the first
// in (0, 1] so that its logarithm is finite.
double Impairments::gaussian(uint64_t seed, int32_t channel, uint64_t tick) {
  const uint64_t h =
      mix(~seed ^ mix(tick * 64 + static_cast<uint64_t>(channel)));
  const uint64_t h2 = mix(h);
  const double u1 = (static_cast<double>(h >> 11) + 1) * 0x1.0p-53;
  const double u2 = static_cast<double>(h2 >> 11) * 0x1.0p-53;
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

std::array<int, kInputChannels> loopbackOf(const DeviceConfig &device) {
  std::array<int, kInputChannels> wiring{};
  for (int n = 0; n < kInputChannels; ++n)
    wiring[size_t(n)] = defaultLoopback(n);
  const toml::node *node = device.settings.get("loopback");
  const schema::Judgement judgement =
      schema::judge(schema::key("device.loopback"), node);
  if (!judgement.accepted())
    throw ConfigError(device.file, device.lineOf("loopback"), "device.loopback",
                      judgement.reason);
  if (node) {
    const toml::array &list = *node->as_array();
    for (size_t n = 0; n < list.size(); ++n)
      wiring[n] = static_cast<int>(list.get(n)->as_integer()->get());
  }
  return wiring;
}

} // namespace simcard
