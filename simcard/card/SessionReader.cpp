/*
 * Turns a sigrok session into samples in memory. Both readers open the archive, let readMetadata
 * check the version and gather device 1's settings, then walk the numbered chunk entries from 1
 * until one is absent. Analog floats become converter codes channel by channel; logic units become
 * masked bit words, each passed to the trace with its time. A budget that shrinks with each chunk
 * caps what the next entry may hold. Refusals are thrown, so no half-read result is returned.
 */
#include "SessionReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string_view>

#include "SessionArchive.h"

namespace simcard {

namespace {

// The most chunks a channel is read from: more than any archive can hold.
constexpr uint32_t kMaxChunks = 0x10000;

[[noreturn]] void fail(const std::string &where, const std::string &message) {
  throw std::runtime_error(where + ": " + message);
}

// Returns a view into the caller's text, which has to outlive it. The casts keep isspace from
// being given negative values, for which it is undefined.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() &&
         std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// "1000", "1 kHz", "2.5 MHz": samples per second.
double parseRate(std::string_view text) {
  text = trimmed(text);
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // 0 stands for "no rate". from_chars also accepts "inf" and "nan"; the negated comparison
  // refuses a NaN and isfinite an infinity.
  if (error != std::errc() || !(value > 0) || !std::isfinite(value))
    return 0;
  std::string_view unit =
      trimmed(std::string_view(end, text.data() + text.size() - end));
  // "2.5 MHz" arrives here as 2.5 and "MHz": the M sets 1e6 and is removed below, and "Hz" passes,
  // giving 2500000. A small m is no prefix, so "mHz" is refused.
  double scale = 1;
  if (!unit.empty() && (unit[0] == 'k' || unit[0] == 'K'))
    scale = 1e3;
  else if (!unit.empty() && unit[0] == 'M')
    scale = 1e6;
  else if (!unit.empty() && unit[0] == 'G')
    scale = 1e9;
  if (scale != 1)
    unit.remove_prefix(1);
  unit = trimmed(unit);
  if (!unit.empty() && unit != "Hz" && unit != "hz")
    return 0;
  return value * scale;
}

// A rate of 0 marks a samplerate not yet seen. The maps keep channels in order of index, whatever
// the order of the lines.
struct Metadata {
  double rate = 0;
  uint32_t probes = 0; // logic
  uint32_t analogs = 0;
  uint32_t unitSize = 1;
  std::map<uint32_t, std::string> probeNames;  // by index from 1
  std::map<uint32_t, std::string> analogNames; // by index from 1
};

uint32_t wholeNumber(std::string_view text, uint32_t max,
                     const std::string &where) {
  text = trimmed(text);
  uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to use up the whole text, so "8x" fails, and so does "-1", since from_chars
  // takes no sign for an unsigned type.
  if (error != std::errc() || end != text.data() + text.size() || value > max)
    fail(where, "expected a whole number from 0 to " + std::to_string(max));
  return value;
}

Metadata readMetadata(const SessionArchive &archive, const std::string &path) {
  const std::string version = archive.entry("version");
  if (trimmed(version) != "2")
    fail(path + ": entry version", "sigrok session version " +
                                       std::string(trimmed(version)) +
                                       "; only version 2 is read");
  const std::string text = archive.entry("metadata");
  Metadata meta;
  std::string section;
  size_t line = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view row =
        trimmed(std::string_view(text).substr(at, end - at));
    at = end + 1;
    ++line;
    const std::string where = path + ": metadata:" + std::to_string(line);
    if (row.empty() || row[0] == '#' || row[0] == ';')
      continue;
    if (row.front() == '[') {
      section = std::string(row);
      continue;
    }
    // Keys under other sections, such as [global], are passed over unchecked.
    if (section != "[device 1]")
      continue;
    const size_t equals = row.find('=');
    if (equals == std::string_view::npos)
      fail(where, "expected KEY=VALUE");
    const std::string key(trimmed(row.substr(0, equals)));
    const std::string_view value = trimmed(row.substr(equals + 1));
    constexpr uint32_t kMaxChannels = 4096;
    if (key == "samplerate") {
      meta.rate = parseRate(value);
      if (meta.rate == 0)
        fail(where, "samplerate " + std::string(value) + " is no rate");
    } else if (key == "total probes") {
      meta.probes = wholeNumber(value, kMaxChannels, where);
    } else if (key == "total analog") {
      meta.analogs = wholeNumber(value, kMaxChannels, where);
    } else if (key == "unitsize") {
      meta.unitSize = wholeNumber(value, 8, where);
      if (meta.unitSize == 0)
        fail(where, "unitsize must be 1 to 8");
    } else if (key.rfind("probe", 0) == 0) {
      // "probe3" gives index 3; a key with anything but a number after the prefix is refused. When
      // an index is repeated, the later name replaces the earlier.
      meta.probeNames[wholeNumber(key.substr(5), kMaxChannels * 2, where)] =
          std::string(value);
    } else if (key.rfind("analog", 0) == 0) {
      meta.analogNames[wholeNumber(key.substr(6), kMaxChannels * 2, where)] =
          std::string(value);
    }
  }
  // Checked after the last line, as samplerate may stand anywhere in the section. Callers rely on
  // a rate above 0: logic divides by it.
  if (meta.rate == 0)
    fail(path + ": metadata", "states no samplerate");
  return meta;
}

} // namespace

AnalogCapture SessionReader::analog(const std::string &path,
                                    const ConverterRange &range) {
  const SessionArchive archive(path);
  const Metadata meta = readMetadata(archive, path);
  if (meta.analogNames.empty())
    fail(path, "holds no analog channels");
  AnalogCapture capture;
  capture.rate = meta.rate;
  // Counted in samples and shared by all channels, so the limit holds for the capture as a whole.
  size_t budget = AnalogCapture::kMaxSamples;
  for (const auto &[index, name] : meta.analogNames) {
    capture.names.push_back(name);
    std::vector<uint16_t> &codes = capture.channels.emplace_back();
    for (uint32_t chunk = 1; chunk < kMaxChunks; ++chunk) {
      const std::string entry =
          "analog-1-" + std::to_string(index) + "-" + std::to_string(chunk);
      if (!archive.has(entry))
        break;
      // Tested only once a further entry is known to exist, so a session of exactly kMaxSamples
      // samples is accepted.
      if (budget == 0)
        fail(path + ": entry " + entry,
             "more than " + std::to_string(AnalogCapture::kMaxSamples) +
                 " samples in all");
      const std::vector<unsigned char> bytes =
          archive.bytes(entry, uint64_t{budget} * sizeof(float));
      if (bytes.size() % sizeof(float) != 0)
        fail(path + ": entry " + entry,
             "holds " + std::to_string(bytes.size()) +
                 " bytes, no whole number of 32-bit samples");
      const size_t count = bytes.size() / sizeof(float);
      budget -= count;
      for (size_t k = 0; k < count; ++k) {
        float volts;
        // Copied rather than cast, since the byte buffer holds no float objects to point at. The
        // bytes are taken in the machine's own order, which has to be little-endian.
        std::memcpy(&volts, &bytes[k * sizeof(float)], sizeof volts);
        codes.push_back(static_cast<uint16_t>(range.code(volts)));
      }
    }
    if (codes.empty())
      fail(path, "analog channel " + name + " holds no samples (no entry " +
                     "analog-1-" + std::to_string(index) + "-1)");
  }
  return capture;
}

LogicTrace SessionReader::logic(const std::string &path) {
  const SessionArchive archive(path);
  const Metadata meta = readMetadata(archive, path);
  if (meta.probes == 0)
    fail(path, "holds no logic channels");
  LogicTrace trace;
  trace.bits = std::min(meta.probes, LogicTrace::kMaxBits);
  for (uint32_t n = 1; n <= trace.bits; ++n) {
    const auto name = meta.probeNames.find(n);
    // An unnamed probe gets a name counted from 0: probe 3 becomes "D2".
    trace.names.push_back(name != meta.probeNames.end()
                              ? name->second
                              : "D" + std::to_string(n - 1));
  }
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 8 bits give 0xFF.
  const uint32_t mask =
      trace.bits >= 32 ? UINT32_MAX : (uint32_t{1} << trace.bits) - 1;
  const double nsPerSample = 1e9 / meta.rate;
  uint64_t sample = 0;
  // Sample budget: changes are bounded by kMaxChanges, the samples read by
  // the same number of bytes per unit as the analog reader's floats.
  uint64_t budget = uint64_t{AnalogCapture::kMaxSamples} * sizeof(float);
  // Older sessions keep their logic in one entry "logic-1".
  const bool single = archive.has("logic-1") && !archive.has("logic-1-1");
  for (uint32_t chunk = 1; chunk < kMaxChunks; ++chunk) {
    const std::string entry =
        single ? std::string("logic-1") : "logic-1-" + std::to_string(chunk);
    // A single entry has the same name for every chunk number, so the second pass has to stop here
    // or it would be read again.
    if (!archive.has(entry) || (single && chunk > 1))
      break;
    const std::vector<unsigned char> bytes = archive.bytes(entry, budget);
    budget -= bytes.size();
    if (bytes.size() % meta.unitSize != 0)
      fail(path + ": entry " + entry, "holds " + std::to_string(bytes.size()) +
                                          " bytes, no whole number of " +
                                          std::to_string(meta.unitSize) +
                                          "-byte samples");
    for (size_t at = 0; at < bytes.size(); at += meta.unitSize, ++sample) {
      // The first byte holds the lowest probes: bytes 0x01 0x02 make 0x0201. A unit of 8 bytes
      // just fits.
      uint64_t unit = 0;
      for (uint32_t b = 0; b < meta.unitSize; ++b)
        unit |= uint64_t{bytes[at + b]} << (8 * b);
      // The time is worked out from the sample number, not added up, so rounding does not
      // accumulate: at 3 MHz sample 3 lies at 1000 ns, where three steps of 333 would give 999.
      trace.change(static_cast<uint64_t>(
                       std::llround(static_cast<double>(sample) * nsPerSample)),
                   static_cast<uint32_t>(unit) & mask);
      if (trace.timesNs.size() > LogicTrace::kMaxChanges)
        fail(path + ": entry " + entry,
             "more than " + std::to_string(LogicTrace::kMaxChanges) +
                 " changes of the logic levels");
    }
  }
  // Also reached when the entries exist but are empty.
  if (sample == 0)
    fail(path, "holds no logic samples (no entry logic-1-1)");
  return trace;
}

} // namespace simcard
