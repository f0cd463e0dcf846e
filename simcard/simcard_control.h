// The card's scripting layer in C++, inside the library: the exported C
// interface of morvik_vez01_sim.h (exports_sim.cpp) answers through these
// functions. Not exported: tests and tools script the card through the C
// interface (C++ code through cxx/MvSim.h, a thin wrapper over it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/DeviceName.h"
#include "card/ErrorCodes.h"
#include "card/Journal.h"
#include "card/PartStates.h"

namespace simcard::control {

// Closes every device, clears journal and script, and loads a
// configuration: the built-in one, TOML text (on top of the built-in one),
// or the file named by MORVIK_VEZ01_CONFIG. Returns the configuration error,
// empty when the configuration was accepted.
std::string reset();
std::string reset(const std::string &tomlText);
std::string resetFromEnvironment();

// The configuration file the card reads (MORVIK_VEZ01_CONFIG, else the
// user's file when it exists; empty: the built-in configuration), and the
// user's file whether it exists or not.
std::string configFilePath();
std::string userConfigFilePath();

// The clock: virtual time that only moves by advance(), or real time scaled
// by a speed factor. Both start again at time 0.
void useVirtualClock();
void useRealClock(double speed = 1.0);
// Virtual clock only (else 9): moves time forward and runs what falls due,
// in order, on the calling thread. 6: negative, not finite, or past the
// clock's latest time (2^62 ns); 28: another advance is under way (on
// another thread, or on this one from inside a data callback).
int32_t advanceNs(int64_t nanoseconds);
int32_t advanceMs(double milliseconds);
int64_t nowNs();

// The journal of calls since the last reset or clearJournal().
std::vector<JournalEntry> journal();
// The journal entries of one operation, in call order.
std::vector<JournalEntry> calls(const std::string &operation);
void clearJournal();

// Makes the k-th call (counted from now; 0 = every call) of an operation, or
// of any operation with "*", fail with `code`.
void addFault(const std::string &operation, uint32_t call,
              int32_t code = MV_ERR_SIMULATED_FAULT);
// Replaces the out-value `out` of the k-th call (0 = every call).
void addOverride(const std::string &operation, uint32_t call,
                 const std::string &out, int64_t value);
void addOverride(const std::string &operation, uint32_t call,
                 const std::string &out, double value);
void clearScript();

// Every error code with its caption and text.
std::vector<ErrorText> errorCodes();

// ---- Analog output --------------------------------------------------------
// For the open multifunction device of handle h (EXAM_GENERATE). Functions
// that change something return an error code: 0 done, 2 no open device with
// that handle, 5 not a multifunction device, 6 or 7 invalid argument.

using simcard::OutputState;
// What the analog output is doing now; empty for a bad handle.
std::optional<OutputState> outputState(int32_t h);
// The code output channel 0 or 1 presents now; empty while it does not play.
std::optional<uint32_t> outputCode(int32_t h, int32_t channel);

// ---- Analog input ---------------------------------------------------------
// For the open multifunction device of handle h; error codes as for the
// output, and 16 when no data request is registered.

// The test signal that input channels read while they do not read back a
// playing output channel. kind: "sine" (offset + amplitude * sin(2 pi f t)),
// "constant" (offset) or "noise" (offset + amplitude * uniform -1..1, the
// same sequence for the same seed). Codes are rounded and kept in 0..4095.
struct InputSignal {
  std::string kind = "sine";
  double amplitude = 1000.0;
  double offset = 2048.0;
  double frequency = 50.0; // hertz, sine only
  uint64_t seed = 1;       // noise only
};
// Replaces the test signal from now on (6 for an invalid signal).
int32_t setInputSignal(int32_t h, const InputSignal &signal);

using simcard::InputState;
// What the analog input is doing now; empty for a bad handle.
std::optional<InputState> inputState(int32_t h);
// Hands `samples` to the registered data callback as one block, the way
// the card hands its own blocks: on the card's thread under the real clock
// (this call returns at once), or before this call returns, on the calling
// thread, under the virtual clock. Stopping the request waits for it as for
// any block. Any length, 0 included; the samples are not range-checked.
int32_t deliverInputBlock(int32_t h, const std::vector<uint32_t> &samples);

// ---- Counters -------------------------------------------------------------
// For the open counter device of handle h. Functions that change something
// return an error code: 0 done, 2 no open device with that handle, 5 not a
// counter device, 17 counter number outside 0..23, 19 invalid value.

// Loads a value into a counter at once, as Mv_Set_Counter with mode 1 does
// (the value is reduced into the counter's range). A running counter goes on
// counting from there. No journal entry.
int32_t setCounterValue(int32_t h, int32_t counter, uint32_t value);
// Changes the pulse rate of a counter's input (pulses per second of card
// time, 0 to 1e9, resolution 0.001) from now on; the counter keeps the value
// it has reached.
int32_t setCounterRate(int32_t h, int32_t counter, double pulsesPerSecond);
// The value a counter holds now (not the latched one); empty for a bad
// handle or counter number.
std::optional<uint32_t> counterValue(int32_t h, int32_t counter);
// Whether a counter is counting now (started and committed).
std::optional<bool> counterRunning(int32_t h, int32_t counter);
// The committed value of a counter parameter (1-6, 9-12); empty for a bad
// handle, counter or parameter number.
std::optional<int32_t> counterParameter(int32_t h, int32_t counter,
                                        int32_t parameter);

// ---- Interrupts -----------------------------------------------------------
// For the open counter device of handle h; error codes as for the counters.

// Raises an interrupt with this status word now, whatever the mask and the
// enable: it joins the queue of pending interrupts that Mv_Wait_For_IRQ
// takes one by one, and wakes a waiting call.
int32_t raiseInterrupt(int32_t h, uint32_t status);
// The number of interrupts pending: raised (by the timer, the comparators or
// raiseInterrupt) and not yet taken by Mv_Wait_For_IRQ. Empty for a bad
// handle.
std::optional<size_t> pendingInterrupts(int32_t h);
// The number of Mv_Wait_For_IRQ calls blocked on the device now. Empty for
// a bad handle.
std::optional<int> waitingCalls(int32_t h);

using simcard::InterruptCounts;
std::optional<InterruptCounts> interruptCounts(int32_t h);

// ---- Device-type catalogue ------------------------------------------------

// ---- Monitor ----------------------------------------------------------------

// Publishes every open device's state into the monitor's segment now and
// writes the recordings out, as the card does on its own at the display's
// pace.
void publishNow();
// The file of this process's monitor segment while it exists (while a
// device is open and publishing is on), else empty.
std::string monitorSegmentPath();

// ---- Administration -------------------------------------------------------
// The configuration as the library sees it, for the administration command.

// Like reset(tomlText), as if the text had been read from `file`: errors
// name that file, and relative paths in it (signal files) are taken from
// its folder. The file itself is not read.
std::string reset(const std::string &tomlText, const std::string &file);

struct RegisteredDevice {
  std::string name;
  std::string type;
  std::string kind; // of its type: "multifunction" or "counter"
};
// The device names of the configuration in force, in its order; empty when
// the configuration was rejected.
std::vector<RegisteredDevice> registeredDevices();

// The rule every device name follows (DeviceName.h): the library refuses a
// configuration with any other name, and the administration command checks
// a name with it before it writes one.
bool isValidDeviceName(const std::string &name);

// What opening a registered device would find wrong in the settings that
// its parts read from its [[device]] table (the input signal and its file,
// counter rates, gate period, interrupt queue, and the files it records
// into: a file no recording may go into, the configuration, the journal, or
// one file for both streams), as "file:line: key: message"; empty when they
// are sound or no device has that name.
std::string deviceSettingsError(const std::string &name);

} // namespace simcard::control
