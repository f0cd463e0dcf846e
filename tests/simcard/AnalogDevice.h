// Shared by the tests of the card's analog output and input: the example
// device opened for one test, the calls that configure it the way gendemo
// does, and gendemo's sine table.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

class AnalogDevice {
public:
  AnalogDevice() { openCode = Mv_Init_Driver(&h, "EXAM_GENERATE"); }
  ~AnalogDevice() {
    if (openCode == 0)
      Mv_Close_Driver(h);
  }
  AnalogDevice(const AnalogDevice &) = delete;
  AnalogDevice &operator=(const AnalogDevice &) = delete;

  // Channel 0, the rate, then mode 2 with `repeat` and `trigger`; the first
  // failing code, or 0.
  int32_t configureOutput(double rate, int32_t repeat, int32_t trigger = 0) {
    double reserved = 0.0;
    if (int32_t code = Mv_Config_Generating(h, 0, 0, 0, 1))
      return code;
    if (int32_t code = Mv_Config_Timing_Generating(h, &rate, &reserved))
      return code;
    return Mv_Config_Generating_Mode(h, 2, repeat, trigger);
  }

  int32_t configureInput(double rate) {
    double reserved = 0.0;
    if (int32_t code = Mv_Config_Acquisition(h, 0, 0, 0, 1))
      return code;
    return Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  }

  // Hands samples over; the accepted count, or -code on failure.
  int64_t offer(const uint32_t *samples, uint32_t count) {
    uint32_t accepted = 0;
    const int32_t code = Mv_Set_Buffer_Data(h, samples, count, &accepted);
    return code ? -int64_t{code} : int64_t{accepted};
  }
  int64_t offer(const std::vector<uint32_t> &samples) {
    return offer(samples.data(), static_cast<uint32_t>(samples.size()));
  }

  // A status selector's value, or -code on failure.
  int64_t status(int32_t selector) {
    uint32_t value = 0;
    const int32_t code = Mv_Get_Generating_Status(h, selector, &value);
    return code ? -int64_t{code} : int64_t{value};
  }

  mvsim::OutputState output() const {
    return mvsim::outputState(h).value_or(mvsim::OutputState{});
  }
  mvsim::InputState input() const {
    return mvsim::inputState(h).value_or(mvsim::InputState{});
  }

  int32_t h = 0;
  int32_t openCode = -1;
};

// gendemo's continuous output table: 2 * L samples of a sine whose period
// is about L samples.
inline std::vector<uint32_t> sineTable(uint32_t length) {
  std::vector<uint32_t> table(2 * length);
  for (uint32_t j = 0; j < table.size(); ++j) {
    const double angle = 2.0 * j * 3.14 / length;
    const float s = static_cast<float>(std::sin(angle));
    table[j] = static_cast<uint16_t>(static_cast<int32_t>(s * 2047.0 + 2047.0));
  }
  return table;
}
