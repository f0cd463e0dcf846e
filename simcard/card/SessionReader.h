// Reads a sigrok session file (.sr, as sigrok-cli, PulseView and the
// card's recordings write it): the "metadata" of device 1 (samplerate,
// the logic probes and analog channels with their names, unitsize), the
// analog channels' chunks "analog-1-N-M" of 32-bit little-endian floats in
// volts, and the logic chunks "logic-1-M" of unitsize bytes per sample.
// Every refusal is a std::runtime_error that names the file, and the entry
// or the metadata's line.
#pragma once

#include <string>

#include "Capture.h"
#include "ConverterRange.h"

namespace simcard {

class SessionReader {
public:
  // The analog channels, each volt turned into the nearest code of `range`.
  static AnalogCapture analog(const std::string &path,
                              const ConverterRange &range);
  // The logic probes (the first 32), probe n as bit n.
  static LogicTrace logic(const std::string &path);
};

} // namespace simcard
