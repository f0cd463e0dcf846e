// Reads comma-separated captures (.csv): the card's recordings ("time,AI0"
// and rows of seconds and volts) and what sigrok-cli writes with "-O csv"
// (";" comment lines, a line of captions, rows of logic levels). Lines that
// begin with ";" or "#" and blank lines are skipped; the first other line
// is a line of captions when any of its fields is not a number. A column
// captioned "time" (any case, also "time [s]") holds the sample times in
// seconds, which must increase and give the rate; without one the rate is
// taken from a "; Samplerate: 1 kHz" comment, else none is known. Every
// row has as many fields as the first. Every refusal is a
// std::runtime_error "PATH:LINE: ...".
#pragma once

#include <string>

#include "Capture.h"
#include "ConverterRange.h"

namespace simcard {

class CsvReader {
public:
  // Every column but the time as a channel of volts, turned into the
  // nearest code of `range`.
  static AnalogCapture analog(const std::string &path,
                              const ConverterRange &range);
  // Every column but the time as a logic level (0 or 1), column n as bit
  // n (at most 32 columns).
  static LogicTrace logic(const std::string &path);
};

} // namespace simcard
