// The layout of the shared-memory segment through which a process that has
// the simulated card loaded shows what its card does, and which the monitor
// reads. One segment per process, named kNamePrefix + the process id (+ "-N"
// when a process of another process-id namespace sharing the folder has that
// name already).
//
// The card writes everything but the watch fields, and never waits for a
// reader: the device states are guarded by a sequence counter (odd while a
// write is under way), the sample streams and the call list are rings with
// positions that only grow. A reader copies, then checks that the counter or
// the position did not move over what it copied. The layout has a version;
// a reader checks it, and every size, before it believes anything else.
//
// While its process lives, the card holds an exclusive flock() on the
// segment's file: the lock, not a process-id lookup, tells a live segment
// from one left by a killed process, also across process-id namespaces.
//
// The card publishes only while a monitor watches: a watching monitor keeps
// `watchedUntilNs` a little ahead of CLOCK_MONOTONIC and bumps `watchTicket`
// (a futex word the card's publishing thread sleeps on while nobody
// watches). The card believes neither beyond its own bounds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "morvik_vez01_sim.h"

namespace monitorlayout {

inline constexpr char kMagic[8] = {'M', 'V', 'Z', '0', '1', 'M', 'O', 'N'};
inline constexpr uint32_t kVersion = 8;
// shm_open() name: "/" + kNamePrefix + decimal process id.
inline constexpr const char kNamePrefix[] = "morvik_vez01.monitor.";

inline constexpr uint32_t kMaxDevices = 4;
inline constexpr uint32_t kNameBytes = 256;
inline constexpr uint32_t kCounters = 24;
inline constexpr uint32_t kMaxChannels = 8;
inline constexpr uint32_t kOutputChannels = 2;
inline constexpr uint32_t kMaxPorts = 16;
inline constexpr uint64_t kRingSamples = uint64_t{1} << 20;
inline constexpr uint32_t kCallSlots = 256;
inline constexpr uint32_t kCallText = 232;
// What an analog input channel reads, as Mv_Get_Parameters names it.
inline constexpr uint32_t kSourceText = 96;
// The buffer-level history: a point every kHistoryStepNs of the card's
// clock while a stream runs, the last minute of them.
inline constexpr uint32_t kHistoryPoints = 600;
inline constexpr int64_t kHistoryStepNs = 100'000'000;
// The longest watch the card accepts from one renewal; a monitor that goes
// away stops the publishing within this time.
inline constexpr int64_t kMaxWatchNs = 1'000'000'000;

enum DeviceKind : uint32_t { kNoDevice = 0, kMultifunction = 1, kCounter = 2 };

struct CounterState {
  uint32_t value;
  uint32_t running;
  int32_t mode;   // the counting-mode word
  uint32_t range; // the maximum value
  // When (on the card's clock) the counter reached `value`: the time of
  // its last counted edge; -1 when it has counted none since it started, or
  // it stands. A rate taken between two such stamps has no error from the
  // moments the states happened to be taken at.
  int64_t valueSinceNs;
};

// What a device does at one instant of the card's clock. Every total is
// counted from the device's opening, not from when a monitor began to
// watch, and is taken at `simTimeNs`.
// The analog output, the input and the interrupts in the scripting
// interface's form (mvSimOutputState, mvSimInputState and
// mvSimInterruptCounts answer the same), which the card checks against its
// model's field lists when it is built.
struct DeviceState {
  int64_t simTimeNs;
  MvSimOutputState out;
  uint64_t outCapacity;
  MvSimInputState in;
  uint64_t inCapacity;
  // Counters and interrupts.
  uint32_t counterCount;
  uint32_t irqSupported;
  CounterState counters[kCounters];
  MvSimInterruptCounts irq;
  // When the last interrupt counted in `irq.raised` was raised, on the
  // card's clock; -1 before the first.
  int64_t irqRaisedAtNs;
  uint64_t irqPending;
  uint64_t irqWaiting;
  // Single-point analog output: bit c of `outHeldMask` set while output
  // channel c holds the level `outHeld[c]` that Mv_Set_AO gave it.
  uint32_t outHeldMask;
  uint32_t outHeld[kOutputChannels];
  // Digital ports: how many and how wide; bit p of `portOutputs` set while
  // port p is an output; `portValues[p]` is what port p reads (an output
  // reads what it drives).
  uint32_t portCount;
  uint32_t portWidth;
  uint32_t portOutputs;
  uint32_t portValues[kMaxPorts];
  // The status words (MV_CNT_STATUS_*) the last Mv_Load_Counter_Status
  // latched, of the first `counterCount` counters.
  uint32_t counterStatus[kCounters];
  // Analog input samples handed over by Mv_Get_Buffer_Data since the start.
  uint64_t inPolled;
  // What each analog input channel reads (its looped output, its own
  // signal or file), NUL-terminated, cut to the room there is.
  char inSource[kMaxChannels][kSourceText];
  // 1 once the device was unplugged: everything above is its last state.
  uint32_t removed;
  uint32_t reserved;
};

// One stream of samples (output as played, input as acquired), 12-bit codes
// interleaved by channel. `written` counts the samples published (while a
// monitor watched) since the device opened;
// sample n lives at samples[n % kRingSamples]. A run (a start) may change
// the channels and the rate: it begins at `runStart`, a multiple of nothing
// before it, so frames are counted from there. The volts of codes 0 and
// MV_SAMPLE_CODE_MAX are the stream's converter range, in microvolts.
struct Ring {
  std::atomic<uint64_t> written;
  std::atomic<uint64_t> runStart;
  std::atomic<uint64_t> rateMilliHz; // samples per second of one channel
  std::atomic<uint32_t> channels;
  std::atomic<uint32_t> channelMask;
  std::atomic<int64_t> microvoltsMin;
  std::atomic<int64_t> microvoltsMax;
  uint16_t samples[kRingSamples];
};

// One point of the buffer-level history. `seq` is the point's number (from
// 1), 0 while the point is being written.
struct LevelPoint {
  std::atomic<uint64_t> seq;
  int64_t simTimeNs;
  uint64_t outQueued;
  uint64_t outCapacity;
  uint64_t inPending;
  uint64_t inCapacity;
  uint32_t marks; // kMarkUnderrun, kMarkOverflow: since the point before
  uint32_t reserved;
};
enum LevelMark : uint32_t { kMarkUnderrun = 1, kMarkOverflow = 2 };

// The last kHistoryPoints points; point n lives at points[n % kHistoryPoints].
// The card writes it while a stream runs, watched or not, so that a monitor
// that comes later still sees the minute before.
struct LevelHistory {
  std::atomic<uint64_t> written;
  LevelPoint points[kHistoryPoints];
};

struct DeviceSlot {
  std::atomic<uint32_t> kind; // kNoDevice while the slot is free
  uint32_t reserved;
  char name[kNameBytes];          // NUL-terminated
  std::atomic<uint64_t> sequence; // odd while `state` is being written
  DeviceState state;
  LevelHistory history;
  Ring output;
  Ring input;
};

// One library call, as the journal's text line. `seq` is the call's number
// in the list (from 1), 0 while the slot is being written.
struct CallSlot {
  std::atomic<uint64_t> seq;
  int32_t result;
  uint32_t reserved;
  char text[kCallText]; // NUL-terminated
};

// A request to unplug or plug in again a device of the segment's process,
// from simcardadmin or the monitor: any process of the segment's owner
// (the file is the owner's alone). Requesters take turns by an open file
// description lock (F_OFD_SETLKW) on the bytes of `posted`; one writes
// `action` and `name`, then a new `posted` ticket (`done` + 1), bumps
// `watchTicket` and wakes the card, and waits for `done` to reach the
// ticket: the card has then applied the request and written its answer (a
// driver code, e.g. MV_ERR_UNKNOWN_DEVICE) into `result`.
enum PlugAction : uint32_t { kUnplug = 1, kReplug = 2 };
struct PlugRequest {
  std::atomic<uint64_t> posted;
  std::atomic<uint64_t> done;
  uint32_t action;
  std::atomic<int32_t> result;
  char name[kNameBytes]; // NUL-terminated
};

// The names of the process's devices that are unplugged now (the first
// kMaxDevices of them), written by the card, guarded by `sequence` (odd
// while written). A device of these whose handle was closed has no slot.
struct UnpluggedNames {
  std::atomic<uint64_t> sequence;
  uint32_t count;
  uint32_t reserved;
  char names[kMaxDevices][kNameBytes];
};

struct Segment {
  char magic[8];
  uint32_t version;
  uint32_t segmentBytes; // sizeof(Segment) of the writer
  int32_t pid;           // in the writer's process-id namespace
  uint32_t reserved;
  char program[kNameBytes]; // NUL-terminated
  // Written by a watching monitor (see above).
  std::atomic<uint32_t> watchTicket;
  uint32_t reserved2;
  std::atomic<int64_t> watchedUntilNs;
  std::atomic<uint64_t> callsWritten;
  PlugRequest plug;
  UnpluggedNames unplugged;
  CallSlot calls[kCallSlots];
  DeviceSlot devices[kMaxDevices];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint64_t>) == 8);
// The watch fields lie in the first page, which is all a monitor maps.
static_assert(offsetof(Segment, watchedUntilNs) + 8 <= 4096);
// So do the plug request and the unplugged names.
static_assert(offsetof(Segment, calls) <= 4096);

} // namespace monitorlayout
