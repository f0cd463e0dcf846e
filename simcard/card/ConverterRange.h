// The volts of a converter's codes, as a device type's catalogue states
// them: code 0 is voltsMin, code MV_SAMPLE_CODE_MAX is voltsMax, evenly
// between. The analog output's range is the catalogue's numbers
// MV_CAT_AO_VOLTS_MIN and MV_CAT_AO_VOLTS_MAX, the input's
// MV_CAT_AI_VOLTS_MIN and MV_CAT_AI_VOLTS_MAX; a type that leaves them out
// has the card's own -10 V to +10 V.
#pragma once

#include <cstdint>
#include <optional>

namespace simcard {

struct DeviceTypeConfig;

// The numeric value of a catalogue parameter of a type; empty when the type
// does not define it with a value.
std::optional<double> catalogueValue(const DeviceTypeConfig &type,
                                     int64_t number);

struct ConverterRange {
  static constexpr double kDefaultMin = -10.0;
  static constexpr double kDefaultMax = 10.0;
  double voltsMin = kDefaultMin;
  double voltsMax = kDefaultMax;

  static ConverterRange ofInput(const DeviceTypeConfig &type);
  static ConverterRange ofOutput(const DeviceTypeConfig &type);

  double volts(uint32_t code) const;
  // The nearest code of `volts`, held within 0..MV_SAMPLE_CODE_MAX (a NaN
  // reads as the middle of the range).
  uint32_t code(double volts) const;
};

} // namespace simcard
