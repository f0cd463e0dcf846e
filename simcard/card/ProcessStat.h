// What the card and the monitor read of a process's /proc/PID/stat line:
// its state and when it started. With the process id, the start time tells
// a process from a later one that got the same id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace simcard {

struct ProcessStat {
  char state = '?';        // field 3: R, S, D ..., Z a zombie, X dead
  uint64_t startTicks = 0; // field 22: clock ticks since boot at its start
};

// `process` is a process id or "self". Empty when the process is gone or
// its line cannot be read; a process may end while its line is read.
std::optional<ProcessStat> readProcessStat(const std::string &process);

} // namespace simcard
