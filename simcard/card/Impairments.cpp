#include "Impairments.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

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

SimTime Impairments::skewAt(SimTime period, uint64_t tick) const {
  if (clockPpm == 0)
    return 0;
  return std::llround(static_cast<double>(static_cast<SimTime>(tick) * period) *
                      clockPpm * 1e-6);
}

SimTime Impairments::sampleTime(SimTime start, SimTime period,
                                uint64_t tick) const {
  return start + static_cast<SimTime>(tick) * period + skewAt(period, tick);
}

uint64_t Impairments::sameSkew(SimTime period, uint64_t tick,
                               uint64_t most) const {
  if (clockPpm == 0 || most <= 1)
    return most;
  // The skew grows by `rate` each tick and changes where it passes half a
  // nanosecond; the estimate of that tick is then put right exactly.
  const double rate = static_cast<double>(period) * clockPpm * 1e-6;
  const SimTime skew = skewAt(period, tick);
  const double edge = (rate > 0 ? skew + 0.5 : skew - 0.5) / rate;
  uint64_t end = edge <= double(tick) + 1 ? tick + 1
                 : edge >= double(tick + most)
                     ? tick + most
                     : static_cast<uint64_t>(std::ceil(edge));
  while (end > tick + 1 && skewAt(period, end - 1) != skew)
    --end;
  while (end < tick + most && skewAt(period, end) == skew)
    ++end;
  return end - tick;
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

namespace {

constexpr int kQuantiles = 8192;

// The normal distribution's quantile of p (0 < p < 1), by Acklam's
// rational approximation (relative error below 1.2e-9).
double quantile(double p) {
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                 -2.759285104469687e+02, 1.383577518672690e+02,
                                 -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                 -1.556989798598866e+02, 6.680131188771972e+01,
                                 -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                 -2.400758277161838e+00, -2.549732539343734e+00,
                                 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01,
                                 2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double low = 0.02425;
  const auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q +
            c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  };
  if (p < low)
    return tail(std::sqrt(-2 * std::log(p)));
  if (p > 1 - low)
    return -tail(std::sqrt(-2 * std::log(1 - p)));
  const double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) *
         q / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// The quantiles of (i + 1/2) / kQuantiles, and the last once more for the
// last interval; worked out when noise is first asked for.
const std::vector<double> &quantiles() {
  static const std::vector<double> table = [] {
    std::vector<double> q(kQuantiles + 1);
    for (int i = 0; i < kQuantiles; ++i)
      q[size_t(i)] = quantile((i + 0.5) / kQuantiles);
    q[kQuantiles] = q[kQuantiles - 1];
    return q;
  }();
  return table;
}

} // namespace

// A uniform number of the hash through the table of quantiles, linear
// between them: the normal distribution up to 3.84 sigma, for a few
// multiplications instead of a logarithm, a root and a cosine.
double Impairments::gaussian(uint64_t seed, int32_t channel, uint64_t tick) {
  const uint64_t h =
      mix(~seed ^ mix(tick * 64 + static_cast<uint64_t>(channel)));
  const std::vector<double> &q = quantiles();
  const size_t i = static_cast<size_t>(h >> 51); // 13 bits: the interval
  const double f = static_cast<double>((h >> 11) & 0xFFFFFFFFFFull) * 0x1.0p-40;
  return q[i] + f * (q[i + 1] - q[i]);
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
