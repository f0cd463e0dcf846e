// Reads a value change dump (.vcd, as sigrok-cli and the card's digital
// recordings write it): the $timescale, the $var signals of 1 to 32 bits
// (32 bits of all signals at most: the first signal's lowest bit is bit 0,
// the next signal's bits follow), and the body's "#TIME" stamps with the
// changes after them ("1!", "b1010 %"; x and z read as 0). The times must
// not go backwards. Every refusal is a std::runtime_error "PATH:LINE: ...".
#pragma once

#include <string>

#include "Capture.h"

namespace simcard {

class VcdReader {
public:
  static LogicTrace logic(const std::string &path);
};

} // namespace simcard
