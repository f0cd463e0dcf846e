// The journal: one entry per library call with its arguments, out-values and
// result, kept in memory and optionally written to a file as text lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#define SIMCARD_API __attribute__((visibility("default")))

namespace simcard {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct SIMCARD_API JournalEntry {
  uint64_t seq = 0;       // 1, 2, 3 ... since the last reset
  int64_t simTimeNs = 0;  // the card's clock when the call returned
  uint32_t thread = 0;    // 1 for the first thread that called, 2 ...
  std::string operation;
  NamedValues args;
  int32_t result = 0;
  NamedValues outs;

  // The value of an argument or out-value by name; empty when absent.
  std::string arg(const std::string &name) const;
  std::string out(const std::string &name) const;
  // The entry as one text line (the journal file's format).
  std::string line() const;
};

class Journal {
public:
  Journal();
  ~Journal();

  void record(JournalEntry entry);
  std::vector<JournalEntry> entries() const;
  void clear();
  // Keeps at most this many entries in memory (oldest dropped first).
  void setCapacity(size_t capacity);
  // Writes every following entry to this file too ("" stops writing).
  void setFile(const std::string &path);
  // Shows every following entry to `observer` too, under the journal's lock
  // (empty: no longer). When this returns, the previous one is not running.
  void setObserver(std::function<void(const JournalEntry &)> observer);

private:
  uint32_t threadNumber();

  mutable std::mutex mutex_;
  std::deque<JournalEntry> entries_;
  size_t capacity_ = 200000;
  uint64_t nextSeq_ = 1;
  uint32_t threadCount_ = 0;
  std::FILE *file_ = nullptr;
  std::function<void(const JournalEntry &)> observer_;
};

} // namespace simcard
