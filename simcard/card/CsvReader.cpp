#include "CsvReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "RegularFile.h"

namespace simcard {

namespace {

// A capture's text is read whole: at most this much.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

[[noreturn]] void failAt(const std::string &path, size_t line,
                         const std::string &message) {
  throw std::runtime_error(path + ":" + std::to_string(line) + ": " + message);
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '"';
  };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() ||
      text.empty() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string lower(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return s;
}

// "1 kHz" of sigrok's "; Samplerate: 1 kHz".
double rateOfComment(std::string_view comment) {
  const std::string text = lower(comment);
  const size_t at = text.find("samplerate:");
  if (at == std::string::npos)
    return 0;
  std::string_view rest = trimmed(std::string_view(comment).substr(at + 11));
  double value = 0;
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || !(value > 0))
    return 0;
  const std::string_view unit =
      trimmed(std::string_view(end, rest.data() + rest.size() - end));
  const double scale = unit.rfind("k", 0) == 0   ? 1e3
                       : unit.rfind("M", 0) == 0 ? 1e6
                       : unit.rfind("G", 0) == 0 ? 1e9
                                                 : 1;
  return value * scale;
}

// The rows of a file: its captions, which column is the time, and the
// values of every other column, row by row.
struct Table {
  std::vector<std::string> names;
  int timeColumn = -1;
  double rate = 0;
  std::vector<double> values;  // rows of names.size() values
  std::vector<uint32_t> lines; // of each row, for messages
  size_t rows = 0;
};

Table readTable(const std::string &path, size_t maxValues) {
  FileText file = readRegularFile(path, kMaxFileBytes);
  if (!file.error.empty())
    throw std::runtime_error(path + ": " + file.error);
  const std::string_view text = file.text;
  Table table;
  size_t columns = 0;
  double commentRate = 0;
  double firstTime = 0, lastTime = 0;
  size_t line = 0;
  std::vector<std::string_view> fields;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view row = trimmed(text.substr(at, end - at));
    at = end + 1;
    ++line;
    if (row.empty())
      continue;
    if (row[0] == ';' || row[0] == '#') {
      if (commentRate == 0)
        commentRate = rateOfComment(row.substr(1));
      continue;
    }
    fields.clear();
    for (size_t from = 0;;) {
      const size_t comma = row.find(',', from);
      fields.push_back(trimmed(row.substr(from, comma - from)));
      if (comma == std::string_view::npos)
        break;
      from = comma + 1;
    }
    if (columns == 0) {
      columns = fields.size();
      const bool captions =
          std::any_of(fields.begin(), fields.end(),
                      [](std::string_view f) { return !number(f); });
      for (size_t c = 0; c < columns; ++c) {
        const std::string name =
            captions ? std::string(fields[c]) : "CH" + std::to_string(c);
        if (captions && table.timeColumn < 0 &&
            lower(name).rfind("time", 0) == 0)
          table.timeColumn = static_cast<int>(c);
        else
          table.names.push_back(name);
      }
      if (table.names.empty())
        failAt(path, line, "no column of samples besides the time");
      if (captions)
        continue;
    }
    if (fields.size() != columns)
      failAt(path, line,
             std::to_string(fields.size()) + " fields, the first line has " +
                 std::to_string(columns));
    if (table.values.size() + table.names.size() > maxValues)
      failAt(path, line,
             "more than " + std::to_string(maxValues) + " samples in all");
    for (size_t c = 0; c < columns; ++c) {
      const std::optional<double> value = number(fields[c]);
      if (!value)
        failAt(path, line,
               "field " + std::to_string(c + 1) + " \"" +
                   std::string(fields[c].substr(0, 40)) + "\" is not a number");
      if (static_cast<int>(c) != table.timeColumn) {
        table.values.push_back(*value);
        continue;
      }
      if (table.rows > 0 && !(*value > lastTime))
        failAt(
            path, line,
            "the time " + std::string(fields[c]) +
                (*value == lastTime ? " does not advance" : " goes backwards"));
      if (table.rows == 0)
        firstTime = *value;
      lastTime = *value;
    }
    ++table.rows;
    table.lines.push_back(static_cast<uint32_t>(line));
  }
  if (table.rows == 0)
    throw std::runtime_error(path + ": holds no samples");
  if (table.timeColumn >= 0 && table.rows > 1)
    table.rate = static_cast<double>(table.rows - 1) / (lastTime - firstTime);
  else if (table.timeColumn < 0)
    table.rate = commentRate;
  return table;
}

} // namespace

AnalogCapture CsvReader::analog(const std::string &path,
                                const ConverterRange &range) {
  const Table table = readTable(path, AnalogCapture::kMaxSamples);
  AnalogCapture capture;
  capture.rate = table.rate;
  capture.names = table.names;
  const size_t channels = table.names.size();
  capture.channels.resize(channels);
  for (size_t k = 0; k < table.rows; ++k)
    for (size_t c = 0; c < channels; ++c)
      capture.channels[c].push_back(
          static_cast<uint16_t>(range.code(table.values[k * channels + c])));
  return capture;
}

LogicTrace CsvReader::logic(const std::string &path) {
  const Table table = readTable(path, AnalogCapture::kMaxSamples);
  const size_t channels = table.names.size();
  if (channels > LogicTrace::kMaxBits)
    throw std::runtime_error(path + ": " + std::to_string(channels) +
                             " logic columns; at most 32 are played");
  if (!(table.rate > 0))
    throw std::runtime_error(
        path + ": states no sample rate (no time column, no \"; Samplerate:\" "
               "comment)");
  LogicTrace trace;
  trace.bits = static_cast<uint32_t>(channels);
  trace.names = table.names;
  for (size_t k = 0; k < table.rows; ++k) {
    uint32_t value = 0;
    for (size_t c = 0; c < channels; ++c) {
      const double level = table.values[k * channels + c];
      if (level != 0 && level != 1)
        failAt(path, table.lines[k],
               "column " + table.names[c] + " is no logic level (0 or 1)");
      value |= (level == 1 ? 1u : 0u) << c;
    }
    trace.change(static_cast<uint64_t>(
                     std::llround(static_cast<double>(k) * 1e9 / table.rate)),
                 value);
    if (trace.timesNs.size() > LogicTrace::kMaxChanges)
      throw std::runtime_error(path + ": more than " +
                               std::to_string(LogicTrace::kMaxChanges) +
                               " changes of the logic levels");
  }
  return trace;
}

} // namespace simcard
