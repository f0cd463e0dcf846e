// Error codes of the simulated card and their Czech captions and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morvik_vez01.h"

namespace simcard {

// The codes are the public header's (morvik_vez01.h), named here as well so
// that the card's code can write them without qualification.
using enum ::MvErrorCode;

struct ErrorText {
  int32_t code;
  const char *caption;
  const char *text;
};

// The table of every code with its caption and text, in code order.
const std::vector<ErrorText> &errorTexts();

// Caption and text for a code; an unknown code gets the entry of
// MV_ERR_UNKNOWN_CODE.
ErrorText errorTextFor(int32_t code);

// A short English name of a code for the journal ("underrun"); null for 0
// and for a code the library does not have.
const char *errorName(int32_t code);

} // namespace simcard
