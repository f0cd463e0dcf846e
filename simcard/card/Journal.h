// The journal: one entry per library call with its arguments, out-values and
// result. Kept in memory only when asked (the scripting interface, or
// [card] memory_journal), and written to a file as text lines when one is
// named.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "FileDescriptor.h"

namespace simcard {

struct WritableFile;

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct JournalEntry {
  uint64_t seq = 0;      // 1, 2, 3 ... since the last reset
  int64_t simTimeNs = 0; // the card's clock when the call returned
  uint32_t thread = 0;   // 1 for the first thread that called, 2 ...
  std::string operation;
  NamedValues args;
  int32_t result = 0;
  NamedValues outs;
  bool faulted = false;                // a fault rule made the call fail
  std::vector<std::string> overridden; // out-values an override replaced

  // The value of an argument or out-value by name; empty when absent.
  std::string arg(const std::string &name) const;
  std::string out(const std::string &name) const;
  // The entry as one text line (the journal file's format), without the
  // line end.
  std::string line() const;
};

class Journal {
public:
  // Entries the scripting interface keeps when it turns the memory journal
  // on: enough for any test, bounded for a long run.
  static constexpr size_t kScriptedCapacity = 200000;

  Journal();
  ~Journal();
  Journal(const Journal &) = delete;
  Journal &operator=(const Journal &) = delete;

  // Whether calls are journalled at all; when not, a call costs this test.
  bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

  void record(JournalEntry entry);
  std::vector<JournalEntry> entries() const;
  void clear();
  // Keeps at most this many entries in memory (oldest dropped first); 0
  // keeps none.
  void setCapacity(size_t capacity);
  // How the first line of each run in a journal file begins.
  static constexpr const char *kHeaderStart = "# morvik_vez01 journal:";

  // Appends every following entry to this file as one line ("" or
  // "/dev/null": no file). Only an empty file or a journal is added to, and
  // only a regular file that may be written (see openWritableFile()):
  // anything else, and any failure to open or write, is reported once on
  // standard error and the card goes on without the file. `header` (which
  // begins with kHeaderStart) is written first.
  void setFile(const std::string &path, const std::string &header = {});
  // Writes a line "# TEXT" into the file between the entries, to say how
  // the card runs (a capture resampled); nothing when no file is written.
  void note(const std::string &text);
  // Shows every following entry to `observer` too, under the journal's lock
  // (empty: no longer). When this returns, the previous one is not running.
  void setObserver(std::function<void(const JournalEntry &)> observer);

private:
  uint32_t threadNumber();
  void closeFile();
  static bool holdsJournal(const WritableFile &file);
  void warn(const std::string &reason);
  bool writeLine(const std::string &line);
  void updateWanted() {
    wanted_ = capacity_ > 0 || fd_.isOpen() || static_cast<bool>(observer_);
  }

  mutable std::mutex mutex_;
  std::deque<JournalEntry> entries_;
  size_t capacity_ = 0;
  uint64_t nextSeq_ = 1;
  uint32_t threadCount_ = 0;
  FileDescriptor fd_;
  std::string path_;
  std::function<void(const JournalEntry &)> observer_;
  std::atomic<bool> wanted_ = false;
};

} // namespace simcard
