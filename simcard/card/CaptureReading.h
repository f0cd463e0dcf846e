// Reading the analog channels of a file the input plays, by its ending.
#pragma once

#include <string>

#include "Capture.h"
#include "ConverterRange.h"

namespace simcard {

// A sigrok session (.sr), a CSV capture (.csv), else a WAV or text file of
// codes (one channel, no rate). Volts become the nearest codes of `range`.
// Throws std::runtime_error naming the file (and the line or entry).
AnalogCapture readAnalogCapture(const std::string &path,
                                const ConverterRange &range);

} // namespace simcard
