#include "Journal.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "ErrorCodes.h"
#include "RegularFile.h"

namespace simcard {

namespace {

std::string find(const NamedValues &values, const std::string &name) {
  for (const auto &[key, value] : values) {
    if (key == name)
      return value;
  }
  return {};
}

void appendList(std::string &out, const NamedValues &values,
                std::string_view separator) {
  bool first = true;
  for (const auto &[key, value] : values) {
    if (!first)
      out += separator;
    out += key;
    out += '=';
    out += value;
    first = false;
  }
}

} // namespace

std::string JournalEntry::arg(const std::string &name) const {
  return find(args, name);
}

std::string JournalEntry::out(const std::string &name) const {
  return find(outs, name);
}

// Format: SEQ TIME tTHREAD OPERATION(ARG=VALUE, ...) = RESULT [(NAME)]
// [OUT=VALUE ...] [[fault]] [[override OUT ...]]
// TIME is the card's clock in seconds with microsecond digits; NAME says
// what a non-zero code means; the marks tell a scripted result from a real
// one.
std::string JournalEntry::line() const {
  // Built by appending to one string: the monitor has every call formatted,
  // and a string stream would cost a locale and several allocations each.
  char time[32];
  const auto end = std::to_chars(time, time + sizeof time,
                                 static_cast<double>(simTimeNs) / 1e9,
                                 std::chars_format::fixed, 6);
  std::string out;
  out.reserve(128);
  out += std::to_string(seq);
  out += ' ';
  out.append(time, end.ptr);
  out += " t";
  out += std::to_string(thread);
  out += ' ';
  out += operation;
  out += '(';
  appendList(out, args, ", ");
  out += ") = ";
  out += std::to_string(result);
  if (const char *name = errorName(result)) {
    out += " (";
    out += name;
    out += ')';
  }
  if (!outs.empty()) {
    out += ' ';
    appendList(out, outs, " ");
  }
  if (faulted)
    out += " [fault]";
  if (!overridden.empty()) {
    out += " [override";
    for (const std::string &name : overridden) {
      out += ' ';
      out += name;
    }
    out += ']';
  }
  return out;
}

Journal::Journal() = default;

Journal::~Journal() { closeFile(); }

// Threads are numbered in the order they first call the library; the number
// is cached per thread so that journalling a call stays cheap, together with
// the journal that gave it (a child process's card has a journal of its
// own, which numbers the thread that forked anew).
uint32_t Journal::threadNumber() {
  thread_local const Journal *numberedBy = nullptr;
  thread_local uint32_t number = 0;
  if (numberedBy != this) {
    number = ++threadCount_;
    numberedBy = this;
  }
  return number;
}

void Journal::record(JournalEntry entry) {
  std::lock_guard lock(mutex_);
  entry.seq = nextSeq_++;
  entry.thread = threadNumber();
  if (fd_.isOpen() && !writeLine(entry.line())) {
    warn(std::string("cannot be written: ") + std::strerror(errno));
    closeFile();
  }
  if (observer_)
    observer_(entry);
  if (capacity_ == 0)
    return;
  entries_.push_back(std::move(entry));
  while (entries_.size() > capacity_)
    entries_.pop_front();
}

std::vector<JournalEntry> Journal::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

void Journal::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  nextSeq_ = 1;
}

void Journal::setCapacity(size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = capacity;
  while (entries_.size() > capacity_)
    entries_.pop_front();
  updateWanted();
}

void Journal::setFile(const std::string &path, const std::string &header) {
  std::lock_guard lock(mutex_);
  closeFile();
  path_ = path;
  if (path.empty() || path == "/dev/null")
    return;
  // O_APPEND: every line goes to the end in one write, so programs sharing
  // the file never cut into each other's lines.
  WritableFile file = openWritableFile(path, O_APPEND);
  if (!file.error.empty()) {
    warn(file.error);
    return;
  }
  if (!holdsJournal(file)) {
    warn("holds something else (only a journal is added to)");
    return;
  }
  fd_ = std::move(file.fd);
  if (!header.empty() && !writeLine(header)) {
    warn(std::string("cannot be written: ") + std::strerror(errno));
    closeFile();
  }
  updateWanted();
}

void Journal::note(const std::string &text) {
  std::lock_guard lock(mutex_);
  if (fd_.isOpen() && !writeLine("# " + text)) {
    warn(std::string("cannot be written: ") + std::strerror(errno));
    closeFile();
  }
}

void Journal::setObserver(std::function<void(const JournalEntry &)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
  updateWanted();
}

void Journal::closeFile() {
  fd_ = FileDescriptor();
  updateWanted();
}

// Lines are only added to an empty file or to a journal, never to a file of
// the user's (the configuration, a recording) named by mistake.
bool Journal::holdsJournal(const WritableFile &file) {
  const std::string_view start = kHeaderStart;
  if (file.size == 0)
    return true;
  char head[64];
  ssize_t n;
  do
    n = ::pread(file.fd.get(), head, start.size(), 0);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(start.size()) &&
         start == std::string_view(head, start.size());
}

void Journal::warn(const std::string &reason) {
  std::fprintf(stderr, "morvik_vez01: journal %s: %s; no journal is written\n",
               path_.c_str(), reason.c_str());
}

// One write of the whole line with its end. A short write can only come
// from a full disk or a failing file; it ends the journal.
bool Journal::writeLine(const std::string &line) {
  const std::string text = line + '\n';
  ssize_t written;
  do
    written = ::write(fd_.get(), text.data(), text.size());
  while (written < 0 && errno == EINTR);
  if (written >= 0 && static_cast<size_t>(written) != text.size())
    errno = ENOSPC;
  return written >= 0 && static_cast<size_t>(written) == text.size();
}

} // namespace simcard
