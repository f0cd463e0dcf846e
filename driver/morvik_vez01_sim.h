/*
 * morvik_vez01_sim.h - the scripting interface of the simulated
 * morvik_vez01 card, for testing a program of one's own against it.
 *
 * This header is NOT part of the card maker's interface: only the simulated
 * library (libmorvik_vez01.so of the examples' package) has these
 * functions, and a program that calls them runs only on the simulated card.
 * Call them from a program's tests, not from the program under test.
 *
 *   cc test.c prog.c $(pkg-config --cflags --libs morvik_vez01)
 *
 * (the one pkg-config name of the package gives this header and
 * morvik_vez01.h, and links the simulated library that has both).
 *
 * What it offers: reset the card to its built-in configuration or to TOML
 * text between tests, a virtual clock that moves only when told (or real
 * time, scaled), the journal of every driver call as text lines, fault
 * rules that make chosen calls fail and overrides of out-values, the error
 * table, and a view into each device (analog output and input, counters,
 * interrupts) with a few levers (the input's test signal, a block handed to
 * the data callback, a counter's value or rate, an interrupt).
 *
 * The run-time device settings (the input's test signal, the counters'
 * input rates, the digital ports' wiring) are the driver's own operations:
 * Mv_Get_Parameters and Mv_Set_Parameters with the MV_DEV_* numbers of
 * morvik_vez01.h, which hold until the device is closed or the card reset.
 *
 * Functions that return int32_t return 0 (MV_OK) or an MV_ERR_* code of
 * morvik_vez01.h: 2 no open device has the handle, 3 a needed address is
 * null, 5 the device's type lacks the part, 6, 7, 17, 18 or 19 an argument
 * out of range, 24 a configuration was refused. Functions that copy text
 * take a buffer and its size, always terminate the text (when size > 0),
 * and return the length of the whole text, as snprintf does: a result of
 * size or more means the text was cut.
 *
 * Threads: every function may be called from any thread, also while other
 * threads call the driver, and none of them waits for a driver call to end.
 * mvSimReset* closes every open device: calls of other threads on the old
 * handles then answer 2, and a wait for the administration window
 * (Mv_Visual_*) ends with 20 (the window is closed). mvSimAdvance* runs what falls due (data callbacks
 * included) on the calling thread; one advance runs at a time: another one,
 * from another thread or from inside a data callback, answers 28
 * (MV_ERR_BUSY) and moves nothing. Fault and override rules count the
 * calls of every thread together. Once the program has begun to end (the
 * driver's operations then answer 20, morvik_vez01.h says when), the
 * resets answer 20 too and do nothing.
 */
#ifndef MORVIK_VEZ01_SIM_H
#define MORVIK_VEZ01_SIM_H

#include <stddef.h>
#include <stdint.h>

#include "morvik_vez01.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ----------------------------------------------------------------
   The version of this interface: MV_SIM_API_VERSION is the one a program
   was built against, mvSimVersion() the one of the library it runs with.
   A library answers every function of each version up to its own; a
   program that needs version N checks mvSimVersion() >= N. Version 2 added
   the schema (mvSimKeyEntry, mvSimFindKey, mvSimCheckValue, mvSimOutValues,
   mvSimCheckConfig), version 3 capture files and recordings
   (mvSimDescribeCapture, mvSimRecordSamples, mvSimRecordPorts and the
   mvSimRecording* functions), version 4 unplugging (mvSimUnplug,
   mvSimReplug, mvSimIsUnplugged, mvSimRunningSegments, mvSimRequestPlug),
   version 5 mvSimAddSkip, version 6 the input channels' own signals, the
   loopback wiring, the impairments and the over-range counts
   (mvSimSetChannelSignal, mvSimSetLoopback, mvSimSetImpairments,
   mvSimGetImpairments, mvSimOverRange, mvSimChannelSource). */
#define MV_SIM_API_VERSION 6
MV_API int32_t mvSimVersion(void);

/* ---- Configuration ------------------------------------------------------
   A reset closes every device, ends every activity, clears the journal and
   every fault and override rule, and loads a configuration: its devices,
   its own [[fault]] and [[override]] rules, and its clock ([card] clock and
   speed: real time at speed 1 unless it says otherwise), started at 0.
   Call it at the start of every test, then switch the clock. From then on
   the journal keeps the last 200,000 calls in memory, unless the
   configuration names [card] memory_journal. On 24 the card has no
   device until the next accepted reset (Mv_Init_Driver and the information
   operations answer 24); the reason ("file:line: key: message") goes into
   `error` when it is not null. Handles are never reused, also across
   resets: a handle from before a reset answers 2 for good, and the first
   device opened after it gets a new number, not 1. */

/* The built-in configuration (toml null) or TOML text on top of it. */
MV_API int32_t mvSimReset(const char *toml, char *error, size_t errorSize);
/* The configuration the library reads on its own: the file named by
   MORVIK_VEZ01_CONFIG, else the user's file when it exists, else the
   built-in one. */
MV_API int32_t mvSimResetFromEnvironment(char *error, size_t errorSize);
/* As mvSimReset with text, read as if from `file`: errors name that file
   and relative paths in the text are taken from its folder. The file
   itself is not read. */
MV_API int32_t mvSimResetAsFile(const char *toml, const char *file, char *error,
                                size_t errorSize);
/* The file mvSimResetFromEnvironment would read ("" for the built-in
   configuration), and the user's own file whether it exists or not. */
MV_API size_t mvSimConfigFilePath(char *path, size_t size);
MV_API size_t mvSimUserConfigFilePath(char *path, size_t size);
/* How many devices this process has open now: a reset would close them. */
MV_API int32_t mvSimOpenDevices(void);
/* Whether the card accepts a text as a device name (1) or not (0). As
   Mv_Init_Driver, these read at most MV_NAME_SIZE bytes of a name: a text
   not terminated within them is no name (0, ""). */
MV_API int32_t mvSimIsValidDeviceName(const char *name);
/* What opening a registered device would find wrong in its settings, as
   "file:line: key: message"; "" when they are sound or no device has that
   name. */
MV_API size_t mvSimDeviceSettingsError(const char *name, char *text,
                                       size_t size);

/* ---- Schema ---------------------------------------------------------------
   The card's one description of its configuration: every key of the file
   with its form, the device kinds that have it, its range, its default and
   its help. The card's reader refuses what the schema refuses, with the
   same reason, and so do the scripting functions and the administration
   tools, which ask the schema instead of knowing the keys themselves.

   A key's name is its place in the file, sections joined by dots:
   "card.speed", "device.input.amplitude", "device.counter_rates",
   "fault.code"; "device.dio.N" stands for each port's wire ("device.dio.3"
   finds it). */

#define MV_SIM_FORM_TABLE 1      /* a table, or an array of tables */
#define MV_SIM_FORM_TEXT 2       /* a text in quotes (min..max bytes if max) */
#define MV_SIM_FORM_CHOICE 3     /* one of the texts of `choices` */
#define MV_SIM_FORM_NUMBER 4     /* a number from min to max */
#define MV_SIM_FORM_WHOLE 5      /* a whole number from min to max */
#define MV_SIM_FORM_FLAG 6       /* true or false */
#define MV_SIM_FORM_PATH 7       /* a file name, from the file's folder */
#define MV_SIM_FORM_NUMBERS 8    /* up to maxItems numbers, each min..max */
#define MV_SIM_FORM_WIRE 9       /* "port N", "constant V" or "count R" */
#define MV_SIM_FORM_OPERATION 10 /* an operation's name, or "*" */
#define MV_SIM_FORM_OUT_VALUE 11 /* an out-value of the rule's operation */

#define MV_SIM_KIND_MULTIFUNCTION 1 /* the key applies to such devices */
#define MV_SIM_KIND_COUNTER 2

typedef struct MvSimKey {
  const char *name;      /* "card.speed" */
  int32_t form;          /* MV_SIM_FORM_* */
  int32_t kinds;         /* device keys: MV_SIM_KIND_* bits; else 0 */
  int32_t required;      /* 1: its table is refused without it */
  double min, max;       /* the range (see the forms); 0, 0 for none */
  int32_t maxItems;      /* MV_SIM_FORM_NUMBERS: the most items */
  const char *choices;   /* MV_SIM_FORM_CHOICE: "real|virtual"; else "" */
  const char *fallback;  /* the value in force when the key is not written,
                            as the file writes it ("1", "sine",
                            "[10, 20, ...]"); "" when there is none */
  const char *help;      /* one sentence, in Czech as the tools show it */
  const char *rule;      /* what a value must be, as the reasons say it:
                            "must be a number from 0.000001 to 1000000" */
  const char *ruleCzech; /* the same in Czech: "číslo od 0.000001 do
                            1000000 (s desetinnou tečkou)" */
} MvSimKey;
/* Entry `index` (from 0) of every key, sections first: 23 past the end.
   The texts live as long as the library. */
MV_API int32_t mvSimKeyEntry(int32_t index, MvSimKey *key);
/* The key of that name: 6 for a name the file does not have. */
MV_API int32_t mvSimFindKey(const char *name, MvSimKey *key);

/* The verdicts of mvSimCheckValue, the same at every door. */
#define MV_SIM_VALUE_ACCEPTED 0
#define MV_SIM_VALUE_UNKNOWN_KEY 1  /* no key of that name */
#define MV_SIM_VALUE_WRONG_FORM 2   /* a value of another form */
#define MV_SIM_VALUE_OUT_OF_RANGE 3 /* outside the range or the choices */
#define MV_SIM_VALUE_MISSING 4      /* a required key not written */

/* Judges a key's value written as in the file ("0.5", "\"sine\"",
   "[1, 2]", "true"; null: the key is not written) as the card's reader
   does, and writes the reason ("must be a number from 0.000001 to
   1000000"; "" when accepted) into `reason` when it is not null. What a
   device's type adds (how many ports it has, how wide they are) is
   checked when a whole configuration is (mvSimCheckConfig). */
MV_API int32_t mvSimCheckValue(const char *key, const char *value, char *reason,
                               size_t reasonSize);
/* The numeric out-values of an operation that an override may replace,
   separated by spaces ("outValue outFlags"); "" for an operation without
   any or an unknown name. */
MV_API size_t mvSimOutValues(const char *operation, char *names, size_t size);

/* ---- Checking a configuration ---------------------------------------------
   A configuration text read and checked as a reset would read it, without
   resetting: the card goes on with its own configuration and every open
   device stays open. The administration tools check with these what they
   are about to write. A checked configuration is the caller's until
   mvSimConfigFree; its texts live as long as it does. */
typedef struct MvSimConfig MvSimConfig;
/* Reads `toml` (null: the built-in configuration) on top of the built-in
   one, as if from `file` (null or "": named "config" as mvSimReset names
   its text, relative paths taken from the current folder): 0 and the
   configuration in `*config`, or 24 with the reason ("file:line: key: message")
   in `error` and null in
   `*config`. Each device's own settings are not part of the verdict: ask
   mvSimConfigDeviceError. */
MV_API int32_t mvSimConfigLoad(const char *toml, const char *file,
                               MvSimConfig **config, char *error,
                               size_t errorSize);
MV_API void mvSimConfigFree(MvSimConfig *config);
typedef struct MvSimDeviceEntry {
  const char *name;
  const char *type;
  const char *kind; /* of its type: "multifunction" or "counter" */
} MvSimDeviceEntry;
/* Device `index` (from 0) in the configuration's order: 23 past the end. */
MV_API int32_t mvSimConfigDevice(const MvSimConfig *config, int32_t index,
                                 MvSimDeviceEntry *entry);
typedef struct MvSimTypeEntry {
  const char *name;
  const char *kind;
} MvSimTypeEntry;
/* Type `index` (from 0): 23 past the end. */
MV_API int32_t mvSimConfigType(const MvSimConfig *config, int32_t index,
                               MvSimTypeEntry *entry);
/* A type's catalogue entry, as Mv_Get_Info_DeviceType answers it from the
   configuration in force (the same codes). */
MV_API int32_t mvSimConfigTypeInfo(const MvSimConfig *config,
                                   const char *typeName, int32_t number,
                                   double *value, char *text, int32_t *flags);
/* As mvSimDeviceSettingsError (the name read as far), for a device of the
   checked configuration. */
MV_API size_t mvSimConfigDeviceError(const MvSimConfig *config,
                                     const char *name, char *text, size_t size);
/* The whole verdict on a text: mvSimConfigLoad, then each device's
   settings; 0, or 24 and the first reason. */
MV_API int32_t mvSimCheckConfig(const char *toml, const char *file, char *error,
                                size_t errorSize);

/* ---- Clock ----------------------------------------------------------------
   The card's time, in nanoseconds since the clock was last switched or the
   card reset. It is what the journal shows, what paces output and input,
   counters, the interrupt timer and Mv_Wait_For_IRQ's limit. */

/* Virtual time: it stands still until mvSimAdvance* moves it. Every
   waiting call (Mv_Wait_For_IRQ) then waits in virtual time. */
MV_API void mvSimUseVirtualClock(void);
/* Real time, `speed` times as fast as the wall clock (6 unless speed is
   0.000001 to 1000000). Mv_Wait_For_IRQ's limit is card time too. Both
   switches start the clock again at 0 and drop what was due. */
MV_API int32_t mvSimUseRealClock(double speed);
/* Virtual clock only (else 9): moves time forward and runs everything that
   falls due on the way, in time order, on the calling thread: samples
   played and acquired, data callbacks, counter pulses, interrupts. 6 for a
   negative or not finite amount, or one that would carry the clock past
   its latest time, 2^62 ns (about 146 years); 28 while another advance is
   under way. A refused advance leaves the clock where it was. */
MV_API int32_t mvSimAdvanceNs(int64_t nanoseconds);
MV_API int32_t mvSimAdvanceMs(double milliseconds);
MV_API int64_t mvSimNowNs(void);

/* ---- Journal --------------------------------------------------------------
   One line per driver call since the last reset or mvSimClearJournal, in
   the journal file's format (the card's README, "Journal"):
     SEQ TIME tTHREAD OPERATION(ARG=VALUE, ...) = RESULT [(NAME)] [OUT=VALUE
     ...] [[fault]] [[override OUT ...]]
   for example
     3 0.000530 t1 Mv_Start_Counter(h=1, counter=5) = 26 (simulated fault)
     [fault]
   The scripting functions themselves are not journalled. */

/* The number of calls of an operation ("Mv_Get_Counter"), or of every
   operation for null. */
MV_API size_t mvSimJournalCount(const char *operation);
/* The lines of an operation's calls (null: every call), each ending with a
   newline, in call order. */
MV_API size_t mvSimJournalText(const char *operation, char *text, size_t size);
MV_API void mvSimClearJournal(void);

/* ---- Faults and overrides -------------------------------------------------
   `operation` is an exported name ("Mv_Get_Buffer_Data") or "*" for every
   operation; `call` counts that operation's calls from now on, 1 for the
   next one (0: every call). A rule holds until the next reset or
   mvSimClearScript. */

/* The call fails with `code`, a code of the error table (1 to MV_ERR_LAST;
   0 stands for 26, MV_ERR_SIMULATED_FAULT; 6 for any other): the card
   does nothing and writes no out-value. */
MV_API int32_t mvSimAddFault(const char *operation, uint32_t call,
                             int32_t code);
/* The call answers 0 (MV_OK) without the card doing anything, as if it had
   worked: the card changes nothing and writes no out-value, so the
   caller's variables keep what they held unless an override of the same
   call gives them a value. The journal marks the call [fault]. 6 for a
   name that is neither an exported operation nor "*". */
MV_API int32_t mvSimAddSkip(const char *operation, uint32_t call);
/* The call runs, and its out-value named `out` ("outValue", as named in
   morvik_vez01.h) reads `value` instead of the card's answer. As for the
   file's [[override]], 6 for an out-value the operation does not have
   (mvSimOutValues lists them; "*" takes one that some operation has) and
   for a value that is not finite. */
MV_API int32_t mvSimAddOverride(const char *operation, uint32_t call,
                                const char *out, int64_t value);
MV_API int32_t mvSimAddOverrideReal(const char *operation, uint32_t call,
                                    const char *out, double value);
MV_API void mvSimClearScript(void);

/* ---- Error table ----------------------------------------------------------
 */
typedef struct MvSimError {
  int32_t code;
  const char *caption; /* Czech, as Mv_Get_ErrorMessage writes it */
  const char *text;
} MvSimError;
/* Entry `index` (from 0) of the table of every code, in code order: 23 past
   the end. The texts live as long as the library. */
MV_API int32_t mvSimErrorEntry(int32_t index, MvSimError *entry);

/* ---- Analog output and input ----------------------------------------------
   On an open multifunction device (5 on the counter device). */

typedef struct MvSimOutputState {
  int32_t running;    /* playing, or armed to start with the acquisition */
  int32_t armed;      /* started, waiting for Mv_Start_Acquisition */
  int32_t repeated;   /* the mode plays the loaded table in a loop */
  uint64_t played;    /* samples played since the last configuration */
  uint64_t queued;    /* queued and not yet played */
  uint64_t taken;     /* taken into the card's memory */
  uint64_t underruns; /* times the queue ran dry while playing */
} MvSimOutputState;
MV_API int32_t mvSimOutputState(int32_t h, MvSimOutputState *state);
/* The code output channel 0 or 1 presents now: the stream's while it
   plays, else the level of the last Mv_Set_AO (until generation starts);
   7 for another channel, 16 while it presents neither. */
MV_API int32_t mvSimOutputCode(int32_t h, int32_t channel, uint32_t *code);

/* The test signal that input channels read while they do not read back an
   output channel: kind "sine" (offset + amplitude * sin(2 pi frequency t)),
   "constant" (offset) or "noise" (offset + amplitude * uniform -1..1, the
   same sequence for the same seed). Codes are rounded into 0..4095. 6 for
   another kind or a value out of range. */
typedef struct MvSimInputSignal {
  const char *kind;
  double amplitude; /* codes */
  double offset;    /* codes */
  double frequency; /* hertz, sine only */
  uint64_t seed;    /* noise only */
} MvSimInputSignal;
MV_API int32_t mvSimSetInputSignal(int32_t h, const MvSimInputSignal *signal);

typedef struct MvSimInputState {
  int32_t running;          /* the acquisition runs */
  int32_t requestActive;    /* a data callback is registered */
  uint64_t acquired;        /* samples acquired since the start */
  uint64_t pending;         /* acquired, not yet handed over */
  uint64_t blocksDelivered; /* blocks handed to the callback */
  uint64_t samplesLost;     /* dropped because the buffer was full */
} MvSimInputState;
MV_API int32_t mvSimInputState(int32_t h, MvSimInputState *state);
/* Hands `count` samples (any length, 0 included, not range-checked) to the
   registered data callback as one block, as the card hands its own: on the
   card's thread under the real clock (this returns at once), before this
   returns and on the calling thread under the virtual clock. 16: no data
   callback is registered. */
MV_API int32_t mvSimDeliverInputBlock(int32_t h, const uint32_t *samples,
                                      uint32_t count);

/* One input channel's own signal (0-7; 7 for another), which it keeps
   over mvSimSetInputSignal and MV_DEV_SIGNAL_*: the kinds of
   mvSimSetInputSignal and "square", "triangle", "sawtooth", at a phase in
   degrees (-360 to 360) at card time 0. With u the fraction of frequency t
   + phase / 360 turns, a square reads offset + amplitude for u < 1/2, else
   offset - amplitude; a triangle offset + amplitude * (4u, 2 - 4u from
   u = 1/4, 4u - 4 from u = 3/4); a sawtooth offset + amplitude * (2u, 2u -
   2 from u = 1/2). 6 for another kind or a value out of range. */
typedef struct MvSimChannelSignal {
  const char *kind;
  double amplitude; /* codes */
  double offset;    /* codes */
  double frequency; /* hertz */
  double phase;     /* degrees */
  uint64_t seed;    /* noise only */
} MvSimChannelSignal;
MV_API int32_t mvSimSetChannelSignal(int32_t h, int32_t channel,
                                     const MvSimChannelSignal *signal);
/* Input channel `channel` reads back output channel `output` (0 or 1; -1
   for none) while that plays or holds a level; by default inputs 0 and 1
   read outputs 0 and 1. 7: input channel out of range; 6: output. */
MV_API int32_t mvSimSetLoopback(int32_t h, int32_t channel, int32_t output);
/* The input's impairments, as the configuration's impair table gives them
   (each 0: off). A sample of channel c at tick k, taken at the input's own
   time t = t0 + k P + round(k P clockPpm / 10^6) of an acquisition started
   at t0 with period P, reads v = the source at t (a looped output: its
   code at t - loopDelay P, scaled by 10^(-loopAttenuation / 20) around z,
   the code of 0 V, 2047.5 on a -10 to +10 V input), then
   z + (v - z) (1 + gainError) + drift s + noiseRms g, with s the seconds
   since the device opened and g a standard normal number decided by the
   device's input seed, c and k alone; rounded, and held within 0..4095.
   Samples already acquired keep what they read. 6: a value out of the
   schema's range (mvSimFindKey "device.impair.*"). */
typedef struct MvSimImpairments {
  double noiseRms;        /* codes */
  double drift;           /* codes per second */
  double gainError;       /* fraction */
  int64_t loopDelay;      /* samples */
  double loopAttenuation; /* decibels */
  double clockPpm;        /* ppm */
} MvSimImpairments;
MV_API int32_t mvSimSetImpairments(int32_t h, const MvSimImpairments *impair);
MV_API int32_t mvSimGetImpairments(int32_t h, MvSimImpairments *impair);
/* Samples of an input channel that read 0 or 4095 since the device opened:
   over range, the converter at the end of its scale. */
MV_API int32_t mvSimOverRange(int32_t h, int32_t channel, uint64_t *count);
/* What an input channel reads, as MV_DEV_CHANNEL_SOURCE says it; the
   text's length ("" and 0 for no such device or channel). */
MV_API size_t mvSimChannelSource(int32_t h, int32_t channel, char *text,
                                 size_t size);

/* ---- Counters and interrupts ----------------------------------------------
   On an open counter device (5 on the multifunction device); counters 0 to
   23 (else 17). None of these is journalled. */

/* Loads a value into a counter now, as Mv_Set_Counter mode 1 does (reduced
   into the counter's range); a running counter counts on from there. */
MV_API int32_t mvSimSetCounterValue(int32_t h, int32_t counter, uint32_t value);
/* The pulse rate of a counter's input from now on, 0 to 1e9 pulses per
   second of card time (19 otherwise); the counter keeps its value. */
MV_API int32_t mvSimSetCounterRate(int32_t h, int32_t counter,
                                   double pulsesPerSecond);
/* The live value (not the latched one), whether it counts (1) or not (0),
   and a committed CNT_PAR_* parameter (18 for another number). */
MV_API int32_t mvSimCounterValue(int32_t h, int32_t counter, uint32_t *value);
MV_API int32_t mvSimCounterRunning(int32_t h, int32_t counter,
                                   int32_t *running);
MV_API int32_t mvSimCounterParameter(int32_t h, int32_t counter,
                                     int32_t parameter, int32_t *value);

/* Raises an interrupt with this status word now, whatever the mask and the
   enable: it joins the pending interrupts that Mv_Wait_For_IRQ takes one
   by one, and wakes a waiting call. */
MV_API int32_t mvSimRaiseInterrupt(int32_t h, uint32_t status);
/* Interrupts raised and not yet taken, and Mv_Wait_For_IRQ calls waiting
   now. */
MV_API int32_t mvSimPendingInterrupts(int32_t h, uint32_t *count);
MV_API int32_t mvSimWaitingCalls(int32_t h, int32_t *count);
typedef struct MvSimInterruptCounts {
  uint64_t raised; /* every interrupt raised since the device opened */
  uint64_t taken;  /* returned by Mv_Wait_For_IRQ */
  uint64_t merged; /* found the queue full and were folded into the newest
                      pending one: raised = taken + pending + merged */
} MvSimInterruptCounts;
MV_API int32_t mvSimInterruptCounts(int32_t h, MvSimInterruptCounts *counts);

/* ---- Capture files and recordings -----------------------------------------
   What a capture file holds, read by the card's own readers as the card
   would play it: with MV_SIM_CAPTURE_ANALOG as the analog input's
   input.path (.sr and .csv captures, WAV files, text of one code a line),
   with MV_SIM_CAPTURE_LOGIC as a digital port's wire "file NAME" (.vcd,
   .sr logic channels, .csv logic levels). 0 with `info` filled; 24 with
   the card's refusal ("PATH:LINE: ...", the same text a setting naming the
   file gets) in `error` for a file the card would refuse; 3 for a null
   path or info, 6 for another `use`.
   For analog files `samples` counts the samples of each channel and
   `seconds` is samples / rate (0 where the file states no rate: a WAV file
   or text plays at the acquisition's rate); for logic files `samples`
   counts the value changes and `seconds` is the time of the last one. */
#define MV_SIM_CAPTURE_ANALOG 0
#define MV_SIM_CAPTURE_LOGIC 1
typedef struct MvSimCaptureInfo {
  int32_t use;       /* MV_SIM_CAPTURE_ANALOG or MV_SIM_CAPTURE_LOGIC */
  int32_t channels;  /* analog channels, or logic levels */
  double rate;       /* samples per second; 0: the file states none */
  uint64_t samples;  /* of each channel; logic: value changes */
  double seconds;    /* how long the file plays */
  char names[256];   /* the channels' names, ", " between (cut to fit) */
} MvSimCaptureInfo;
MV_API int32_t mvSimDescribeCapture(const char *path, int32_t use,
                                    MvSimCaptureInfo *info, char *error,
                                    size_t errorSize);

/* A recording a program makes of samples it has (simcardmonitor records
   what it shows), by the rules of the card's own recordings: only a
   regular file, never over a file that is not a recording of the same
   kind, valid at any moment and after a kill.
   mvSimRecordSamples opens an analog recording in the format its name says
   (NAME.sr a sigrok session, NAME.csv time and volts, any other name WAV)
   of `channels` channels (1 to 8) at `rate` samples per second, named by
   `names` ("AI0,AI1"; null names them CH0, CH1 ...), code 0 standing for
   voltsMin and MV_SAMPLE_CODE_MAX for voltsMax. mvSimRecordPorts opens a
   value change dump (the name must end in .vcd) of `ports` ports (1 to 16)
   of `width` bits (1 to 32) of the device `device`. Both answer null, with
   the reason in `message`, when the file cannot be used (a FIFO, a folder,
   a link, a file of other content, one another recording is writing, an
   argument out of range); an analog recording passes over a file of
   another layout, or one being written, for NAME-2.EXT, NAME-3.EXT ..., and
   says so in `message` (else "").
   mvSimRecordingAddSamples gathers `frames` frames (codes interleaved by
   channel, each at most MV_SAMPLE_CODE_MAX, else 12 and nothing is
   added) and writes them out in large
   writes as they fall due; mvSimRecordingAddPorts records the `ports`
   values the ports read at card time timeNs (nanoseconds, never going
   back; 29 for another number of ports), writing the bits that changed.
   A write that fails (a full disk)
   ends the recording, the file keeping what was written before:
   mvSimRecordingFailure then gives the reason (its length is 0 while the
   recording goes on), and adding answers 0 and writes nothing more.
   mvSimRecordingPath gives the file actually used, mvSimRecordingCount the
   samples of each channel written (analog) or the changes (ports).
   mvSimRecordingClose writes what was gathered, ends a dump of ports at
   endNs (so that a reader holds the last values until then) and frees the
   recording; it answers 0, or 24 when the recording had stopped. The
   functions answer 3 for a null recording or codes, 6 for a recording of
   the other kind. A recording is used by one thread at a time. */
typedef struct MvSimRecording MvSimRecording;
MV_API MvSimRecording *mvSimRecordSamples(const char *path, uint32_t channels,
                                          double rate, const char *names,
                                          double voltsMin, double voltsMax,
                                          char *message, size_t messageSize);
MV_API MvSimRecording *mvSimRecordPorts(const char *path, const char *device,
                                        int32_t ports, int32_t width,
                                        char *message, size_t messageSize);
MV_API int32_t mvSimRecordingAddSamples(MvSimRecording *recording,
                                        const uint16_t *codes, size_t frames);
MV_API int32_t mvSimRecordingAddPorts(MvSimRecording *recording, int64_t timeNs,
                                      const uint32_t *values, int32_t ports);
MV_API size_t mvSimRecordingPath(const MvSimRecording *recording, char *path,
                                 size_t size);
MV_API uint64_t mvSimRecordingCount(const MvSimRecording *recording);
MV_API size_t mvSimRecordingFailure(const MvSimRecording *recording,
                                    char *text, size_t size);
MV_API int32_t mvSimRecordingClose(MvSimRecording *recording, int64_t endNs);

/* ---- Monitor --------------------------------------------------------------
   Publishes every open device's state for simcardmonitor now and writes
   the recordings out, as the card does on its own at the display's pace;
   the file of this process's monitor segment while it exists, else "". */
MV_API void mvSimPublishNow(void);
MV_API size_t mvSimMonitorSegmentPath(char *path, size_t size);

/* ---- Unplugging ------------------------------------------------------------
   A registered device taken away while a program has it open, as a card on
   a cable is pulled out, and given back (morvik_vez01.h tells what the
   program's calls then answer). Unplugging stops the open device at once:
   generation, acquisition, counters and timer end, a waiting
   Mv_Wait_For_IRQ returns 38 (MV_ERR_DEVICE_REMOVED), a data request's
   callback gets its last call (no samples, 38 as its second value), and
   every operation on the handle answers 38 until it is closed; opening the
   name answers 38 until it is plugged in again. The scripting functions
   above still read the removed device's last state through its handle. A
   reset plugs every device in again.
   1 for a name that is not registered, 3 for a null one; unplugging what
   is unplugged (or plugging in what is plugged in) changes nothing. */
MV_API int32_t mvSimUnplug(const char *name);
MV_API int32_t mvSimReplug(const char *name);
/* 1 while the name is unplugged, 0 otherwise. */
MV_API int32_t mvSimIsUnplugged(const char *name);

/* The same for the card of another running program of this user, reached
   through its monitor segment (the file that mvSimMonitorSegmentPath names
   in that program): mvSimRunningSegments writes the segment of every
   running process of this user, each followed by a newline, and returns
   the length of the whole text. A process has a segment while it has a
   device open or unplugged; segments of other users are never listed or
   written. mvSimRequestPlug unplugs (plugIn 0) or plugs in again (1) the
   device `name` of that process and returns its card's answer (0, 1 for a
   name that it has not registered) once the card has applied it; 16 when
   the file is no running process's segment of this user, 28 when the card
   did not answer within two seconds (the process is stopped), 6 for a
   name of MV_NAME_SIZE bytes or more, 3 for a null address. */
MV_API size_t mvSimRunningSegments(char *paths, size_t size);
MV_API int32_t mvSimRequestPlug(const char *segmentPath, const char *name,
                                int32_t plugIn);

#ifdef __cplusplus
}
#endif

#endif /* MORVIK_VEZ01_SIM_H */
