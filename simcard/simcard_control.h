// Scripting interface of the simulated card, for tests and scenarios: reset
// and configure the card, drive its clock, read the journal of calls, add
// fault rules and out-value overrides. Not part of the driver's interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/ErrorCodes.h"
#include "card/Journal.h"

namespace simcard::control {

// Closes every device, clears journal and script, and loads a
// configuration: the built-in one, TOML text (on top of the built-in one),
// or the file named by MORVIK_VEZ01_CONFIG. Returns the configuration error,
// empty when the configuration was accepted.
SIMCARD_API std::string reset();
SIMCARD_API std::string reset(const std::string &tomlText);
SIMCARD_API std::string resetFromEnvironment();

// The clock: virtual time that only moves by advance(), or real time scaled
// by a speed factor. Both start again at time 0.
SIMCARD_API void useVirtualClock();
SIMCARD_API void useRealClock(double speed = 1.0);
// Virtual clock only: moves time forward and runs what falls due, in order,
// on the calling thread.
SIMCARD_API void advanceNs(int64_t nanoseconds);
SIMCARD_API void advanceMs(double milliseconds);
SIMCARD_API int64_t nowNs();

// The journal of calls since the last reset or clearJournal().
SIMCARD_API std::vector<JournalEntry> journal();
// The journal entries of one operation, in call order.
SIMCARD_API std::vector<JournalEntry> calls(const std::string &operation);
SIMCARD_API void clearJournal();

// Makes the k-th call (counted from now; 0 = every call) of an operation, or
// of any operation with "*", fail with `code`.
SIMCARD_API void addFault(const std::string &operation, uint32_t call,
                          int32_t code = MV_ERR_SIMULATED_FAULT);
// Replaces the out-value `out` of the k-th call (0 = every call).
SIMCARD_API void addOverride(const std::string &operation, uint32_t call,
                             const std::string &out, int64_t value);
SIMCARD_API void addOverride(const std::string &operation, uint32_t call,
                             const std::string &out, double value);
SIMCARD_API void clearScript();

// Every error code with its caption and text.
SIMCARD_API std::vector<ErrorText> errorCodes();

// ---- Analog output --------------------------------------------------------

// ---- Analog input ---------------------------------------------------------

// ---- Counters -------------------------------------------------------------

// ---- Interrupts -----------------------------------------------------------

// ---- Device-type catalogue ------------------------------------------------

} // namespace simcard::control
