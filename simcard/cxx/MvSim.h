// The scripting interface of morvik_vez01_sim.h in C++, for the project's
// tests and benchmarks: each function is a thin inline wrapper over the C
// functions a user's program calls, with std::string, std::optional and
// std::vector in place of buffers and out-pointers. Nothing here reaches
// into the card's model: the library exports the C interface alone.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace mvsim {

// The error codes by name (MV_ERR_UNDERRUN), also as mvsim::MV_ERR_UNDERRUN.
using enum ::MvErrorCode;

namespace detail {

// A text the C interface hands out through a buffer: asked again with room
// for the whole of it while it grows between the calls.
template <class Fill> std::string text(Fill fill, size_t expected = 256) {
  std::string buffer(expected, '\0');
  for (;;) {
    const size_t length = fill(buffer.data(), buffer.size());
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length + 1, '\0');
  }
}

// A reset's answer: the reason it was refused for, empty when accepted. A
// reset runs once, so its reason gets room enough at the first call.
template <class Reset> std::string reset(Reset call) {
  std::string reason(4096, '\0');
  const int32_t code = call(reason.data(), reason.size());
  reason.resize(std::char_traits<char>::length(reason.c_str()));
  if (code == MV_OK)
    return {};
  return reason.empty() ? "refused with code " + std::to_string(code) : reason;
}

// A query with one out-value: the value, or empty when the card refuses.
template <class Value, class Query> std::optional<Value> answer(Query query) {
  Value value{};
  if (query(&value) != MV_OK)
    return std::nullopt;
  return value;
}

// A key's default as the card's schema has it.
inline double fallback(const char *name) {
  MvSimKey key{};
  if (mvSimFindKey(name, &key) != MV_OK || !key.fallback)
    return 0.0;
  return std::strtod(key.fallback, nullptr);
}

} // namespace detail

// ---- Configuration --------------------------------------------------------
// Each reset answers the reason the configuration was refused for, empty
// when it was accepted.

inline std::string reset() {
  return detail::reset([](char *error, size_t size) {
    return mvSimReset(nullptr, error, size);
  });
}
inline std::string reset(const std::string &toml) {
  return detail::reset([&](char *error, size_t size) {
    return mvSimReset(toml.c_str(), error, size);
  });
}
inline std::string reset(const std::string &toml, const std::string &file) {
  return detail::reset([&](char *error, size_t size) {
    return mvSimResetAsFile(toml.c_str(), file.c_str(), error, size);
  });
}
inline std::string resetFromEnvironment() {
  return detail::reset([](char *error, size_t size) {
    return mvSimResetFromEnvironment(error, size);
  });
}

inline std::string configFilePath() {
  return detail::text(mvSimConfigFilePath);
}
inline std::string userConfigFilePath() {
  return detail::text(mvSimUserConfigFilePath);
}
inline bool isValidDeviceName(const std::string &name) {
  return mvSimIsValidDeviceName(name.c_str()) == 1;
}
inline std::string deviceSettingsError(const std::string &name) {
  return detail::text([&](char *text, size_t size) {
    return mvSimDeviceSettingsError(name.c_str(), text, size);
  });
}

// ---- Clock ----------------------------------------------------------------

inline void useVirtualClock() { mvSimUseVirtualClock(); }
inline int32_t useRealClock(double speed = 1.0) {
  return mvSimUseRealClock(speed);
}
inline int32_t advanceNs(int64_t nanoseconds) {
  return mvSimAdvanceNs(nanoseconds);
}
inline int32_t advanceMs(double milliseconds) {
  return mvSimAdvanceMs(milliseconds);
}
inline int64_t nowNs() { return mvSimNowNs(); }

// ---- Journal --------------------------------------------------------------

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// One journal line read back into its parts:
//   SEQ TIME tTHREAD OPERATION(ARG=VALUE, ...) = RESULT [(NAME)]
//   [OUT=VALUE ...] [[fault]] [[override OUT ...]]
struct JournalEntry {
  uint64_t seq = 0;
  int64_t simTimeNs = 0; // the line's microseconds, in nanoseconds
  uint32_t thread = 0;
  std::string operation;
  NamedValues args;
  int32_t result = 0;
  NamedValues outs;
  bool faulted = false;
  std::vector<std::string> overridden;

  std::string arg(const std::string &name) const { return find(args, name); }
  std::string out(const std::string &name) const { return find(outs, name); }

private:
  static std::string find(const NamedValues &values, const std::string &name) {
    for (const auto &[key, value] : values) {
      if (key == name)
        return value;
    }
    return {};
  }
};

namespace detail {

// Reads the journal's line format; false for a line of another form.
class JournalLine {
public:
  explicit JournalLine(std::string_view line) : rest_(line) {}

  bool read(JournalEntry &entry) {
    std::string_view time;
    if (!number(entry.seq) || !skip(" ") || !word(time) || !skip(" t") ||
        !number(entry.thread) || !skip(" "))
      return false;
    entry.simTimeNs = static_cast<int64_t>(
        std::llround(std::strtod(std::string(time).c_str(), nullptr) * 1e9));
    const size_t open = rest_.find('(');
    if (open == std::string_view::npos)
      return false;
    entry.operation = rest_.substr(0, open);
    rest_.remove_prefix(open + 1);
    if (!values(entry.args, ", ", ')') || !skip(") = ") ||
        !number(entry.result))
      return false;
    if (rest_.starts_with(" (")) {
      const size_t close = rest_.find(')');
      if (close == std::string_view::npos)
        return false;
      rest_.remove_prefix(close + 1);
    }
    while (skip(" ")) {
      if (skip("[fault]")) {
        entry.faulted = true;
      } else if (skip("[override")) {
        std::string_view name;
        while (skip(" ") && word(name, ']'))
          entry.overridden.emplace_back(name);
        if (!skip("]"))
          return false;
      } else if (!value(entry.outs)) {
        return false;
      }
    }
    return rest_.empty();
  }

private:
  bool skip(std::string_view text) {
    if (!rest_.starts_with(text))
      return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  template <class Number> bool number(Number &out) {
    const auto [end, error] =
        std::from_chars(rest_.data(), rest_.data() + rest_.size(), out);
    if (error != std::errc())
      return false;
    rest_.remove_prefix(static_cast<size_t>(end - rest_.data()));
    return true;
  }
  // Up to a blank, or `stop`.
  bool word(std::string_view &out, char stop = ' ') {
    size_t end = 0;
    while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != stop)
      ++end;
    out = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return !out.empty();
  }
  // NAME=VALUE, the value a quoted text (with \" and \\) or a word.
  bool value(NamedValues &into, char stop = ' ') {
    const size_t equals = rest_.find('=');
    if (equals == std::string_view::npos || equals == 0)
      return false;
    std::string name(rest_.substr(0, equals));
    rest_.remove_prefix(equals + 1);
    size_t end = 0;
    if (rest_.starts_with('"')) {
      for (end = 1; end < rest_.size() && rest_[end] != '"'; ++end) {
        if (rest_[end] == '\\')
          ++end;
      }
      if (end >= rest_.size())
        return false;
      ++end;
    } else {
      while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != stop &&
             rest_[end] != ',')
        ++end;
    }
    into.emplace_back(std::move(name), std::string(rest_.substr(0, end)));
    rest_.remove_prefix(end);
    return true;
  }
  bool values(NamedValues &into, std::string_view separator, char stop) {
    if (rest_.starts_with(stop))
      return true;
    do {
      if (!value(into, stop))
        return false;
    } while (skip(separator));
    return true;
  }

  std::string_view rest_;
};

// The journal's text: every line ends with a newline.
inline std::string journalText(const char *operation) {
  // Room for lines of the usual length at once: each ask writes the whole
  // journal out again.
  return text(
      [&](char *buffer, size_t size) {
        return mvSimJournalText(operation, buffer, size);
      },
      mvSimJournalCount(operation) * 160 + 256);
}

inline std::vector<JournalEntry> entries(const char *operation) {
  const std::string lines = journalText(operation);
  std::vector<JournalEntry> result;
  result.reserve(
      static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')));
  std::string_view rest(lines);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    JournalEntry entry;
    if (!JournalLine(line).read(entry)) {
      // The tests rely on every part of every call: a line of another form
      // is a fault of the card or of this reader, never to be passed over.
      std::fprintf(stderr, "mvsim: cannot read the journal line: %.*s\n",
                   static_cast<int>(line.size()), line.data());
      std::abort();
    }
    result.push_back(std::move(entry));
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return result;
}

} // namespace detail

// The journal since the last reset or clearJournal(), and the entries of
// one operation, in call order.
inline std::vector<JournalEntry> journal() { return detail::entries(nullptr); }
// The journal's lines as the card writes them, without their ends.
inline std::vector<std::string> journalLines() {
  std::vector<std::string> lines;
  const std::string text = detail::journalText(nullptr);
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}
inline std::vector<JournalEntry> calls(const std::string &operation) {
  return detail::entries(operation.c_str());
}
inline void clearJournal() { mvSimClearJournal(); }

// ---- Faults and overrides -------------------------------------------------

inline int32_t addFault(const std::string &operation, uint32_t call,
                        int32_t code = MV_ERR_SIMULATED_FAULT) {
  return mvSimAddFault(operation.c_str(), call, code);
}
inline int32_t addSkip(const std::string &operation, uint32_t call) {
  return mvSimAddSkip(operation.c_str(), call);
}
inline int32_t addOverride(const std::string &operation, uint32_t call,
                           const std::string &out, int64_t value) {
  return mvSimAddOverride(operation.c_str(), call, out.c_str(), value);
}
inline int32_t addOverride(const std::string &operation, uint32_t call,
                           const std::string &out, double value) {
  return mvSimAddOverrideReal(operation.c_str(), call, out.c_str(), value);
}
inline void clearScript() { mvSimClearScript(); }

// ---- Error table ----------------------------------------------------------

using ErrorText = MvSimError;
inline std::vector<ErrorText> errorCodes() {
  std::vector<ErrorText> table;
  MvSimError entry{};
  for (int32_t i = 0; mvSimErrorEntry(i, &entry) == MV_OK; ++i)
    table.push_back(entry);
  return table;
}

// ---- Analog output and input ----------------------------------------------
// Empty for a bad handle or a device without the part.

using OutputState = MvSimOutputState;
inline std::optional<OutputState> outputState(int32_t h) {
  return detail::answer<OutputState>(
      [h](OutputState *state) { return mvSimOutputState(h, state); });
}
inline std::optional<uint32_t> outputCode(int32_t h, int32_t channel) {
  return detail::answer<uint32_t>(
      [=](uint32_t *code) { return mvSimOutputCode(h, channel, code); });
}

// The test signal, its parts defaulting to the file's defaults.
struct InputSignal {
  std::string kind = "sine";
  double amplitude = detail::fallback("device.input.amplitude");
  double offset = detail::fallback("device.input.offset");
  double frequency = detail::fallback("device.input.frequency");
  uint64_t seed = static_cast<uint64_t>(detail::fallback("device.input.seed"));
};
inline int32_t setInputSignal(int32_t h, const InputSignal &signal) {
  const MvSimInputSignal c{signal.kind.c_str(), signal.amplitude, signal.offset,
                           signal.frequency, signal.seed};
  return mvSimSetInputSignal(h, &c);
}

using InputState = MvSimInputState;
inline std::optional<InputState> inputState(int32_t h) {
  return detail::answer<InputState>(
      [h](InputState *state) { return mvSimInputState(h, state); });
}
inline int32_t deliverInputBlock(int32_t h,
                                 const std::vector<uint32_t> &samples) {
  return mvSimDeliverInputBlock(h, samples.data(),
                                static_cast<uint32_t>(samples.size()));
}

// ---- Counters and interrupts ----------------------------------------------

inline int32_t setCounterValue(int32_t h, int32_t counter, uint32_t value) {
  return mvSimSetCounterValue(h, counter, value);
}
inline int32_t setCounterRate(int32_t h, int32_t counter,
                              double pulsesPerSecond) {
  return mvSimSetCounterRate(h, counter, pulsesPerSecond);
}
inline std::optional<uint32_t> counterValue(int32_t h, int32_t counter) {
  return detail::answer<uint32_t>(
      [=](uint32_t *value) { return mvSimCounterValue(h, counter, value); });
}
inline std::optional<bool> counterRunning(int32_t h, int32_t counter) {
  const auto running = detail::answer<int32_t>(
      [=](int32_t *value) { return mvSimCounterRunning(h, counter, value); });
  return running ? std::optional<bool>(*running != 0) : std::nullopt;
}
inline std::optional<int32_t> counterParameter(int32_t h, int32_t counter,
                                               int32_t parameter) {
  return detail::answer<int32_t>([=](int32_t *value) {
    return mvSimCounterParameter(h, counter, parameter, value);
  });
}

inline int32_t raiseInterrupt(int32_t h, uint32_t status) {
  return mvSimRaiseInterrupt(h, status);
}
inline std::optional<size_t> pendingInterrupts(int32_t h) {
  const auto count = detail::answer<uint32_t>(
      [h](uint32_t *value) { return mvSimPendingInterrupts(h, value); });
  return count ? std::optional<size_t>(*count) : std::nullopt;
}
inline std::optional<int> waitingCalls(int32_t h) {
  return detail::answer<int32_t>(
      [h](int32_t *value) { return mvSimWaitingCalls(h, value); });
}
using InterruptCounts = MvSimInterruptCounts;
inline std::optional<InterruptCounts> interruptCounts(int32_t h) {
  return detail::answer<InterruptCounts>(
      [h](InterruptCounts *counts) { return mvSimInterruptCounts(h, counts); });
}

// ---- Monitor --------------------------------------------------------------

inline void publishNow() { mvSimPublishNow(); }
inline std::string monitorSegmentPath() {
  return detail::text(mvSimMonitorSegmentPath);
}

} // namespace mvsim
