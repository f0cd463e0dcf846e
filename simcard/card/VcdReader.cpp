/*
 * Reads a value change dump in one pass over its whitespace-separated words and builds a
 * LogicTrace from it. The declarations come first and give each signal id a range of bits in one
 * shared 32-bit value. The body then changes that value word by word, and its state is handed to
 * the trace when the next time stamp shows that the current time is complete. One word reader
 * serves both parts and counts lines, so a refusal names the line reached.
 */
#include "VcdReader.h"

#include <charconv>
#include <map>
#include <stdexcept>
#include <string_view>

#include "RegularFile.h"

namespace simcard {

namespace {

// 256 MiB; the whole file is held in memory while it is read.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// After an 8-bit signal at first = 0, a following 1-bit signal gets first = 8.
struct Signal {
  uint32_t first = 0; // its lowest bit's place in a value
  uint32_t width = 1;
};

// The words of the text with the line each is on.
class Words {
public:
  // Only a view of the text is kept, as in the words handed out, so the text must outlive them
  // all.
  Words(std::string_view text, std::string path)
      : text_(text), path_(std::move(path)) {}

  // The next word; empty at the end.
  std::string_view next() {
    // A line break is counted when the next word is sought, not when a word ends, so line_ is
    // still the line of the word last returned when fail reports it. The cast is needed because
    // isspace is undefined for negative char values.
    while (at_ < text_.size() &&
           std::isspace(static_cast<unsigned char>(text_[at_]))) {
      if (text_[at_] == '\n')
        ++line_;
      ++at_;
    }
    const size_t start = at_;
    while (at_ < text_.size() &&
           !std::isspace(static_cast<unsigned char>(text_[at_])))
      ++at_;
    return text_.substr(start, at_ - start);
  }
  // The words up to "$end", which must come.
  std::vector<std::string_view> untilEnd(std::string_view keyword) {
    std::vector<std::string_view> words;
    for (std::string_view word = next(); word != "$end"; word = next()) {
      if (word.empty())
        fail(std::string(keyword) + " has no $end");
      // Words past the sixteenth are read but dropped, so a long comment takes no memory; the
      // declarations use only the first few.
      if (words.size() < 16)
        words.push_back(word);
    }
    return words;
  }
  [[noreturn]] void fail(const std::string &message) const {
    throw std::runtime_error(path_ + ":" + std::to_string(line_) + ": " +
                             message);
  }

private:
  std::string_view text_;
  std::string path_;
  size_t at_ = 0;
  size_t line_ = 1;
};

uint64_t nanosOf(const std::vector<std::string_view> &words, Words &in) {
  // "1 ns", "10ns", "100 us".
  std::string text;
  // Joining the words makes "1 ns" and "1ns" the same text.
  for (std::string_view w : words)
    text += w;
  uint64_t count = 0;
  // The number ends where the unit begins: "100us" gives count 100 and unit "us", which becomes
  // 100 * 1000 = 100000 ns.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), count);
  const std::string unit = text.substr(static_cast<size_t>(end - text.data()));
  if (error != std::errc() || (count != 1 && count != 10 && count != 100))
    in.fail("$timescale " + text + " is not 1, 10 or 100 of a unit");
  if (unit == "s")
    return count * 1000000000u;
  if (unit == "ms")
    return count * 1000000u;
  if (unit == "us")
    return count * 1000u;
  if (unit == "ns")
    return count;
  in.fail("$timescale " + text +
          " is finer than a nanosecond or not a time; the card's clock "
          "counts nanoseconds");
}

} // namespace

LogicTrace VcdReader::logic(const std::string &path) {
  FileText file = readRegularFile(path, kMaxFileBytes);
  if (!file.error.empty())
    throw std::runtime_error(path + ": " + file.error);
  Words in(file.text, path);
  LogicTrace trace;
  // Stays at 1 ns when the file has no $timescale.
  uint64_t scale = 1; // nanoseconds per time unit
  std::map<std::string, Signal, std::less<>> signals;
  bool body = false;
  while (!body) {
    const std::string_view word = in.next();
    if (word.empty())
      in.fail("ends before $enddefinitions");
    if (word == "$timescale") {
      scale = nanosOf(in.untilEnd(word), in);
    } else if (word == "$var") {
      const std::vector<std::string_view> parts = in.untilEnd(word);
      // In "$var wire 8 % data $end" the parts are type, width, id and name. Further words, such
      // as a bit range, are ignored.
      if (parts.size() < 4)
        in.fail("$var needs a type, a width, an id and a name");
      if (parts[0] == "real" || parts[0] == "realtime" || parts[0] == "event")
        in.fail("signal " + std::string(parts[3]) + " is of type " +
                std::string(parts[0]) + "; only logic levels are played");
      uint32_t width = 0;
      const auto [end, error] = std::from_chars(
          parts[1].data(), parts[1].data() + parts[1].size(), width);
      // The whole word must be a number, so "8x" is refused instead of being read as 8.
      if (error != std::errc() || end != parts[1].data() + parts[1].size() ||
          width == 0 || width > LogicTrace::kMaxBits)
        in.fail("signal " + std::string(parts[3]) + " is " +
                std::string(parts[1]) + " bits wide; 1 to 32 are played");
      // The first declaration keeps its name and bits, and the repeated one takes no room in the
      // value.
      if (signals.count(parts[2]))
        continue; // a second name of the same signal
      if (trace.bits + width > LogicTrace::kMaxBits)
        in.fail("signal " + std::string(parts[3]) +
                " passes 32 bits of all signals");
      signals[std::string(parts[2])] = Signal{trace.bits, width};
      trace.names.emplace_back(parts[3]);
      trace.bits += width;
    } else if (word == "$enddefinitions") {
      // Its own $end must be consumed here, or the body would begin with it.
      in.untilEnd(word);
      body = true;
    } else if (!word.empty() && word[0] == '$') {
      in.untilEnd(word); // $date, $version, $comment, $scope, $upscope
    } else {
      in.fail("unexpected \"" + std::string(word.substr(0, 40)) +
              "\" before $enddefinitions");
    }
  }
  if (signals.empty())
    in.fail("declares no signals");
  // Signals start at 0 until the body gives them a level.
  uint32_t value = 0;
  uint64_t time = 0;
  bool stamped = false;
  const auto lookup = [&](std::string_view id) -> const Signal & {
    const auto found = signals.find(id);
    if (found == signals.end())
      in.fail("unknown signal id \"" + std::string(id.substr(0, 40)) + "\"");
    return found->second;
  };
  const auto set = [&](const Signal &signal, uint64_t bits) {
    // Width 3 at first 4 gives the mask 0x70. The shift is done in 64 bits because width may be
    // 32, which would be undefined on a 32-bit operand.
    const uint64_t mask = ((uint64_t{1} << signal.width) - 1) << signal.first;
    value = static_cast<uint32_t>((value & ~mask) |
                                  ((bits << signal.first) & mask));
  };
  for (std::string_view word = in.next(); !word.empty(); word = in.next()) {
    const char kind = word[0];
    if (kind == '#') {
      uint64_t t = 0;
      const auto [end, error] =
          std::from_chars(word.data() + 1, word.data() + word.size(), t);
      // A bare "#" holds no digits and is refused here too.
      if (error != std::errc() || end != word.data() + word.size())
        in.fail("\"" + std::string(word.substr(0, 40)) + "\" is no time");
      // Keeps t * scale from overflowing below; the limit is half the 64-bit range.
      if (t > UINT64_MAX / 2 / scale)
        in.fail("time " + std::string(word.substr(1)) + " is too large");
      if (stamped && t * scale < time)
        in.fail("time " + std::string(word.substr(1)) + " goes backwards");
      // Stores the state reached at the previous stamp, now that all its changes are in. For "#0
      // 1! #5 0!" the stamp #5 stores level 1 at time 0. Changes ahead of the first stamp only
      // alter the value and get no time of their own.
      if (stamped)
        trace.change(time, value);
      time = t * scale;
      stamped = true;
    } else if (kind == '$') {
      // $dumpvars, $dumpall, $dumpon, $dumpoff and their $end; a comment
      // is skipped whole.
      if (word == "$comment")
        in.untilEnd(word);
    } else if (kind == '0' || kind == '1' || kind == 'x' || kind == 'X' ||
               kind == 'z' || kind == 'Z') {
      // The id follows the level without a space: "1!" sets signal "!" to 1.
      const Signal &signal = lookup(word.substr(1));
      set(signal, kind == '1' ? 1 : 0);
    } else if (kind == 'b' || kind == 'B') {
      // A vector's id is a word of its own. At the end of the file it is empty, which lookup
      // refuses as unknown.
      const std::string_view id = in.next();
      const Signal &signal = lookup(id);
      const std::string_view digits = word.substr(1);
      // Fewer digits than the width are allowed and leave the upper bits 0: "b101" on an 8-bit
      // signal gives 5.
      if (digits.empty() || digits.size() > signal.width)
        in.fail("vector value " + std::string(word.substr(0, 40)) +
                " does not fit its " + std::to_string(signal.width) + " bits");
      uint64_t bits = 0;
      for (char d : digits) {
        if (d != '0' && d != '1' && d != 'x' && d != 'X' && d != 'z' &&
            d != 'Z')
          in.fail("vector value " + std::string(word.substr(0, 40)) +
                  " is not binary");
        // x and z count as 0, so "b1x1" also gives 5.
        bits = (bits << 1) | (d == '1' ? 1 : 0);
      }
      set(signal, bits);
    } else if (kind == 'r' || kind == 'R') {
      in.fail("real value " + std::string(word.substr(0, 40)) +
              "; only logic levels are played");
    } else {
      in.fail("unexpected \"" + std::string(word.substr(0, 40)) + "\"");
    }
    // Tested after each word, so an overlong recording is stopped while reading and not only at
    // its end.
    if (trace.timesNs.size() > LogicTrace::kMaxChanges)
      in.fail("more than " + std::to_string(LogicTrace::kMaxChanges) +
              " changes");
  }
  // No stamp follows the last changes, so they are stored here.
  trace.change(time, value);
  return trace;
}

} // namespace simcard
