#include "ConverterRange.h"

#include <algorithm>
#include <cmath>

#include "Config.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

constexpr double kMaxCode = MV_SAMPLE_CODE_MAX;

// A range the catalogue gives, or the card's own when it gives none or one
// that is no range (equal ends, not a number).
ConverterRange rangeOf(const DeviceTypeConfig &type, int64_t minNumber,
                       int64_t maxNumber) {
  ConverterRange range;
  const std::optional<double> low = catalogueValue(type, minNumber);
  const std::optional<double> high = catalogueValue(type, maxNumber);
  if (low && high && std::isfinite(*low) && std::isfinite(*high) &&
      *low != *high) {
    range.voltsMin = *low;
    range.voltsMax = *high;
  }
  return range;
}

} // namespace

std::optional<double> catalogueValue(const DeviceTypeConfig &type,
                                     int64_t number) {
  const toml::array *entries = type.settings["parameter"].as_array();
  if (!entries)
    return std::nullopt;
  for (const toml::node &node : *entries) {
    const toml::table *entry = node.as_table();
    if (!entry || (*entry)["number"].value<int64_t>() != number)
      continue;
    return (*entry)["value"].value<double>();
  }
  return std::nullopt;
}

ConverterRange ConverterRange::ofInput(const DeviceTypeConfig &type) {
  return rangeOf(type, MV_CAT_AI_VOLTS_MIN, MV_CAT_AI_VOLTS_MAX);
}

ConverterRange ConverterRange::ofOutput(const DeviceTypeConfig &type) {
  return rangeOf(type, MV_CAT_AO_VOLTS_MIN, MV_CAT_AO_VOLTS_MAX);
}

double ConverterRange::volts(uint32_t code) const {
  return voltsMin +
         std::min<double>(code, kMaxCode) * (voltsMax - voltsMin) / kMaxCode;
}

uint32_t ConverterRange::code(double volts) const {
  const double position = (volts - voltsMin) / (voltsMax - voltsMin) * kMaxCode;
  if (std::isnan(position))
    return (MV_SAMPLE_CODE_MAX + 1) / 2;
  return static_cast<uint32_t>(std::clamp(std::round(position), 0.0, kMaxCode));
}

} // namespace simcard
