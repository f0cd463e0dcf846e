#include "Journal.h"

#include <charconv>
#include <sstream>
#include <string_view>

namespace simcard {

namespace {

std::string find(const NamedValues &values, const std::string &name) {
  for (const auto &[key, value] : values) {
    if (key == name)
      return value;
  }
  return {};
}

void appendList(std::ostringstream &out, const NamedValues &values,
                const char *separator) {
  bool first = true;
  for (const auto &[key, value] : values) {
    if (!first)
      out << separator;
    out << key << '=' << value;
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

// Format: SEQ TIME tTHREAD OPERATION(ARG=VALUE, ...) = RESULT [OUT=VALUE ...]
// TIME is the card's clock in seconds with microsecond digits.
std::string JournalEntry::line() const {
  std::ostringstream out;
  char time[32];
  const auto end = std::to_chars(time, time + sizeof time,
                                 static_cast<double>(simTimeNs) / 1e9,
                                 std::chars_format::fixed, 6);
  out << seq << ' ' << std::string_view(time, end.ptr - time) << " t" << thread << ' ' << operation << '(';
  appendList(out, args, ", ");
  out << ") = " << result;
  if (!outs.empty()) {
    out << ' ';
    appendList(out, outs, " ");
  }
  return out.str();
}

Journal::Journal() = default;

Journal::~Journal() {
  if (file_)
    std::fclose(file_);
}

// Threads are numbered in the order they first call the library; the number
// is cached per thread so that journalling a call stays cheap.
uint32_t Journal::threadNumber() {
  thread_local uint32_t number = 0;
  if (number == 0)
    number = ++threadCount_;
  return number;
}

void Journal::record(JournalEntry entry) {
  std::lock_guard lock(mutex_);
  entry.seq = nextSeq_++;
  entry.thread = threadNumber();
  if (file_) {
    const std::string line = entry.line();
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);
  }
  if (observer_)
    observer_(entry);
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
}

void Journal::setFile(const std::string &path) {
  std::lock_guard lock(mutex_);
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!path.empty())
    file_ = std::fopen(path.c_str(), "a");
}

void Journal::setObserver(
    std::function<void(const JournalEntry &)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

} // namespace simcard
