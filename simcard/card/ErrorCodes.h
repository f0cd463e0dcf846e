// Error codes of the simulated card and their Czech captions and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simcard {

// Every code the library returns. 0 is success; the numbers are part of the
// library's contract and never change meaning.
enum MvError : int32_t {
  MV_OK = 0,
  MV_ERR_UNKNOWN_DEVICE = 1,
  MV_ERR_INVALID_HANDLE = 2,
  MV_ERR_NULL_POINTER = 3,
  MV_ERR_DEVICE_BUSY = 4,
  MV_ERR_NOT_SUPPORTED = 5,
  MV_ERR_INVALID_ARGUMENT = 6,
  MV_ERR_INVALID_CHANNEL = 7,
  MV_ERR_INVALID_RATE = 8,
  MV_ERR_INVALID_MODE = 9,
  MV_ERR_NOT_CONFIGURED = 10,
  MV_ERR_NO_DATA = 11,
  MV_ERR_SAMPLE_RANGE = 12,
  MV_ERR_UNDERRUN = 13,
  MV_ERR_OVERRUN = 14,
  MV_ERR_ALREADY_RUNNING = 15,
  MV_ERR_NOT_RUNNING = 16,
  MV_ERR_INVALID_COUNTER = 17,
  MV_ERR_INVALID_PARAMETER = 18,
  MV_ERR_INVALID_VALUE = 19,
  MV_ERR_DEVICE_CLOSED = 20,
  MV_ERR_UNKNOWN_TYPE = 21,
  MV_ERR_INFO_NUMBER = 22,
  MV_ERR_TYPE_INDEX = 23,
  MV_ERR_CONFIG = 24,
  MV_ERR_UNKNOWN_CODE = 25,
  MV_ERR_SIMULATED_FAULT = 26,
  MV_ERR_INTERNAL = 27,
  MV_ERR_BUSY = 28,
};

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
