/*
 * Turns KEY=VALUE arguments into checked changes, writes them into a device's TOML table and lists
 * the settings in force with their defaults. A change passes through two steps: parse checks the
 * text and yields a typed value, or an empty one for removal, and apply then edits the table
 * without checking the value again. Keys with a port or counter number are recognised by prefix,
 * the others through one key table that also holds their ranges. describe goes the other way, from
 * table to text, and fills in the defaults, which live here as literals and in defaultRate.
 * Refusals leave as CommandError, so a refused argument has not touched the table.
 */
#include "DeviceSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "CommandError.h"
#include "ValueText.h"
#include "card/ConfigLimits.h"
#include "card/DioWiring.h"
#include "card/TestSignal.h"

namespace {

using simcard::kCounterCount;
constexpr const char *kMultifunction = "multifunction";
constexpr const char *kCounter = "counter";
constexpr const char *kRatePrefix = "counter_rate.";
constexpr const char *kDioPrefix = "dio.";
// Keys that apply to any device whose type has the ports, whatever its kind.
constexpr const char *kAnyKind = "";

// Selects the check in checked and so the type stored in Value: Kind and Path give a string,
// Number a double, Whole an int64_t, Flag a bool and Rates a list. Table keys take no value and
// can only be removed.
enum class Form { Table, Kind, Number, Whole, Path, Flag, Rates };

// One settable key. Only the Whole check reads max 0 as "no upper bound"; the Number check
// compares with max directly, so a Number key must state its real upper limit.
struct Key {
  const char *name;
  Form form;
  const char *deviceKind;
  double min = 0; // the range; max 0 for no upper bound
  double max = 0;
};

// Keys looked up by exact name. The numbered forms counter_rate.N and dio.N are missing because
// parse tries them first, by prefix. input.seed gives no range, so min 0 and max 0 mean a whole
// number from 0 up.
const std::array<Key, 15> kKeys = {{
    {"input", Form::Table, kMultifunction},
    {"input.kind", Form::Kind, kMultifunction},
    {"input.amplitude", Form::Number, kMultifunction, 0,
     simcard::TestSignal::kMaxAmplitude},
    {"input.offset", Form::Number, kMultifunction,
     -simcard::TestSignal::kMaxOffset, simcard::TestSignal::kMaxOffset},
    {"input.frequency", Form::Number, kMultifunction, 0,
     simcard::TestSignal::kMaxFrequency},
    {"input.seed", Form::Whole, kMultifunction},
    {"input.path", Form::Path, kMultifunction},
    {"input.loop", Form::Flag, kMultifunction},
    {"record", Form::Table, kMultifunction},
    {"record.output", Form::Path, kMultifunction},
    {"record.input", Form::Path, kMultifunction},
    {"counter_rates", Form::Rates, kCounter},
    {"gate_period_ms", Form::Whole, kCounter, simcard::kMinGatePeriodMs,
     simcard::kMaxGatePeriodMs},
    {"irq_queue", Form::Whole, kCounter, simcard::kMinIrqQueue,
     simcard::kMaxIrqQueue},
    {"dio", Form::Table, kAnyKind},
}};

// Whether `key` names a file (a key of Form::Path).
bool isPathKey(const std::string &key) {
  // Reads the key table rather than a list of its own, so a new key of Form::Path gets its file
  // name converted by apply without a change here.
  return std::any_of(kKeys.begin(), kKeys.end(), [&](const Key &known) {
    return known.form == Form::Path && key == known.name;
  });
}

// The accepted values of input.kind. inputLines chooses the shown keys by the same words, so a new
// kind needs a decision there too.
const std::array<const char *, 4> kKinds = {"sine", "constant", "noise",
                                            "file"};

// Does not return, which is why the Table and Flag cases in checked can end with a call to it and
// not fall into the next case.
[[noreturn]] void refuse(const std::string &key, const std::string &value,
                         const std::string &expected) {
  throw CommandError(ExitStatus::Usage, key + ": hodnota „" + value +
                                            "“ neplatí: " + expected + ".");
}

// Counter 0 gets 10 pulses a second, counter 3 gets 40 and counter 23 gets 240. applyRate compares
// with these values exactly to decide which rates need not be written.
double defaultRate(int counter) { return (counter + 1) * 10.0; }

// The counter of "counter_rate.N", or empty when the key is not one.
std::optional<int> rateCounter(const std::string &key) {
  // The prefix ends with a dot, so "counter_rates" does not match and goes on to the key table.
  if (key.rfind(kRatePrefix, 0) != 0)
    return std::nullopt;
  const auto n =
      valuetext::parseWhole(key.substr(std::string(kRatePrefix).size()));
  // A key with the prefix but a bad number is an error, not "no match": otherwise it would end as
  // an unknown key, without the hint about the range. The range in the message is plain text and
  // has to follow kCounterCount.
  if (!n || *n < 0 || *n >= kCounterCount)
    throw CommandError(ExitStatus::Usage,
                       key + ": čítače mají čísla 0 až 23 (counter_rate.0 až "
                             "counter_rate.23).");
  return static_cast<int>(*n);
}

// The port of "dio.N", or empty when the key is not one. The type decides
// how many ports a device has; the library checks that when the change is
// loaded, this only the range any type can have.
std::optional<int> dioPort(const std::string &key) {
  // Plain "dio" lacks the dot and is left to the key table, where it stands for the whole table.
  if (key.rfind(kDioPrefix, 0) != 0)
    return std::nullopt;
  const auto n =
      valuetext::parseWhole(key.substr(std::string(kDioPrefix).size()));
  if (!n || *n < 0 || *n >= simcard::DioLayout::kMaxPorts)
    throw CommandError(ExitStatus::Usage,
                       key + ": digitální porty mají čísla 0 až 15 (dio.0 až "
                             "dio.15).");
  return static_cast<int>(*n);
}

// A whole number as a wire writes it: decimal, or hexadecimal after 0x.
std::optional<int64_t> wireNumber(const std::string &text) {
  // Bare "0x" has only two characters, so it skips this branch and is refused below for its "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (text.find_first_not_of("0123456789abcdefABCDEF", 2) !=
            std::string::npos ||
        text.size() > 2 + 8)
      return std::nullopt;
    // At most eight hexadecimal digits get here, so the largest result is 0xFFFFFFFF and
    // std::stoll cannot overflow. "0x5A" gives 90.
    return std::stoll(text.substr(2), nullptr, 16);
  }
  // Letting only digits through also refuses a sign. dioWire depends on this: it checks just the
  // upper bounds of ports and constants.
  if (text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return valuetext::parseWhole(text);
}

// A wire of a digital input port, in the form the card reads: "port N",
// "constant V" or "count R". The port and the value must also fit the
// device's type, which the library checks before the file is written.
std::string dioWire(const std::string &key, const std::string &text) {
  // Splits at white space and wants exactly two words; a third one makes the wire invalid. The
  // result is joined with a single space, so "port   1" is stored as "port 1", while the number
  // keeps its spelling and 0x5A stays hexadecimal.
  std::istringstream in(text);
  std::string word, argument, rest;
  bool fits = bool(in >> word >> argument) && !(in >> rest);
  if (fits && word == "count") {
    // A count is a rate, so it may have a fraction; the other two forms take whole numbers through
    // wireNumber.
    const auto value = valuetext::parseNumber(argument);
    fits = value && *value >= 0 && *value <= simcard::DioWire::kMaxCountRate;
  } else if (fits) {
    const auto value = wireNumber(argument);
    // A word other than "port" or "constant" matches neither side and is refused here, so unknown
    // words need no test of their own.
    fits =
        value && ((word == "port" && *value < simcard::DioLayout::kMaxPorts) ||
                  (word == "constant" && *value <= 0xFFFFFFFF));
  }
  if (!fits)
    refuse(key, text,
           "zapojení je „port N“ (port 0 až 15), „constant V“ (0 až "
           "4294967295, také 0x...) nebo „count R“ (0 až 1000000000 kroků "
           "za sekundu)");
  return word + " " + argument;
}

// Shared by counter_rate.N and each item of counter_rates, so both accept the same range. For a
// list, the refusal quotes just the bad item, not the whole text.
double rate(const std::string &key, const std::string &text) {
  const auto value = valuetext::parseNumber(text);
  if (!value || *value < 0 || *value > simcard::kMaxCounterRate)
    refuse(key, text, "kmitočet je číslo od 0 do 1000000000 pulzů za sekundu");
  return *value;
}

// The position in the list is the counter number: "100,200" sets counters 0 and 1. std::getline
// yields nothing after a final comma, so "100,200," means the same. Items are checked while
// reading, so a bad rate is reported before a list that is too long.
std::vector<double> rates(const std::string &key, const std::string &text) {
  std::vector<double> list;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');)
    list.push_back(rate(key, item));
  if (list.size() > kCounterCount)
    refuse(key, text, "nejvýše 24 kmitočtů oddělených čárkou");
  return list;
}

// The dio example carries quotation marks because its value contains a space, at which a shell
// would split the argument.
std::string tableExample(const std::string &table) {
  if (table == "record")
    return "record.output=vystup.wav";
  if (table == "dio")
    return "\"dio.1=constant 0x5A\"";
  return "input.kind=sine";
}

// A bound of a range as people write it: 1000000, not 1e+06.
std::string rangeText(double bound) {
  // Below 1e15 a double holds whole numbers exactly and they fit int64_t, so the cast changes
  // nothing.
  if (std::floor(bound) == bound && std::fabs(bound) < 1e15)
    return std::to_string(static_cast<int64_t>(bound));
  return valuetext::numberText(bound);
}

// Expects non-empty text: parse turns an empty value into a removal before it gets here, which is
// how "input=" passes although a Table key with a value is refused. Every branch either returns a
// value or calls refuse.
DeviceSettings::Value checked(const Key &key, const std::string &text) {
  switch (key.form) {
  case Form::Table:
    refuse(key.name, text,
           std::string("celou tabulku lze jen odstranit (") + key.name +
               "=); hodnoty se zadávají jednotlivě, např. " +
               tableExample(key.name));
  case Form::Kind:
    if (std::find(kKinds.begin(), kKinds.end(), text) == kKinds.end())
      refuse(key.name, text, "druh signálu je sine, constant, noise nebo file");
    return text;
  case Form::Number: {
    const auto value = valuetext::parseNumber(text);
    if (!value || *value < key.min || *value > key.max)
      refuse(key.name, text,
             "očekává se číslo od " + rangeText(key.min) + " do " +
                 rangeText(key.max) + " (s desetinnou tečkou)");
    return *value;
  }
  case Form::Whole: {
    const auto value = valuetext::parseWhole(text);
    // A max of 0 skips the upper test, and the message then names only the lower bound.
    if (!value || *value < key.min || (key.max != 0 && *value > key.max))
      refuse(key.name, text,
             key.max == 0 ? std::string("očekává se celé číslo 0 nebo větší")
                          : "očekává se celé číslo od " +
                                valuetext::numberText(key.min) + " do " +
                                valuetext::numberText(key.max));
    return *value;
  }
  case Form::Path:
    // The text goes into a TOML file, which must be UTF-8, so other bytes are refused here and not
    // when the file is next read.
    if (!valuetext::isValidUtf8(text) || valuetext::hasControlCharacters(text))
      refuse(key.name, text,
             "název souboru musí být text v UTF-8 bez řídicích znaků");
    return text;
  case Form::Flag:
    if (text == "true" || text == "1")
      return true;
    if (text == "false" || text == "0")
      return false;
    refuse(key.name, text, "očekává se true nebo false");
  case Form::Rates:
    return rates(key.name, text);
  }
  return {};
}

// A number as TOML writes it best: whole numbers without a decimal point.
void assignNumber(toml::table &table, const std::string &key, double value) {
  // 9e15 lies just under 2^53, up to which a double holds every whole number, so the cast is
  // exact. 1000.0 is written as 1000 and 2.5 stays 2.5. Reading with value<double>() accepts both
  // forms.
  if (std::floor(value) == value && std::fabs(value) < 9e15)
    table.insert_or_assign(key, static_cast<int64_t>(value));
  else
    table.insert_or_assign(key, value);
}

toml::array numberArray(const std::vector<double> &values) {
  toml::array array;
  for (double value : values) {
    // Decided for each element, so one array may mix integers and fractions, as in [10, 2.5].
    if (std::floor(value) == value && std::fabs(value) < 9e15)
      array.push_back(static_cast<int64_t>(value));
    else
      array.push_back(value);
  }
  return array;
}

// An empty Value erases the key, which is how a default comes back; erasing an absent key does
// nothing. The last branch assumes a list, so a new alternative in Value needs its own branch
// before it, or std::get throws.
void assign(toml::table &table, const std::string &key,
            const DeviceSettings::Value &value) {
  if (std::holds_alternative<std::monostate>(value))
    table.erase(key);
  else if (const auto *number = std::get_if<double>(&value))
    assignNumber(table, key, *number);
  else if (const auto *whole = std::get_if<int64_t>(&value))
    table.insert_or_assign(key, *whole);
  else if (const auto *flag = std::get_if<bool>(&value))
    table.insert_or_assign(key, *flag);
  else if (const auto *text = std::get_if<std::string>(&value))
    table.insert_or_assign(key, *text);
  else
    table.insert_or_assign(key,
                           numberArray(std::get<std::vector<double>>(value)));
}

// The device's counter rates as a full list of 24, defaults filled in.
std::vector<double> allRates(const toml::table &device) {
  // Starts from the defaults and lays the written rates over them: [100, 200] gives 100, 200, 30,
  // 40 and so on to 240. Entries past the 24th are ignored, and one that is not a number leaves
  // the default in place.
  std::vector<double> list(kCounterCount);
  for (int n = 0; n < kCounterCount; ++n)
    list[n] = defaultRate(n);
  if (const toml::array *written = device["counter_rates"].as_array()) {
    for (size_t n = 0; n < written->size() && n < list.size(); ++n)
      list[n] = written->get(n)->value<double>().value_or(list[n]);
  }
  return list;
}

// Changes one rate in a list that TOML can only store by position. With nothing written,
// counter_rate.3=1000 stores [10, 20, 30, 1000], as the rates before it must be spelled out.
// Removing it again puts 40 there, the whole list equals the defaults and the key disappears.
void applyRate(int counter, const DeviceSettings::Value &value,
               toml::table &device) {
  std::vector<double> list = allRates(device);
  const toml::array *written = device["counter_rates"].as_array();
  size_t length =
      written ? std::min<size_t>(written->size(), kCounterCount) : 0;
  const auto *number = std::get_if<double>(&value);
  list[counter] = number ? *number : defaultRate(counter);
  // The list must reach the changed counter, or a rate beyond the written end would be lost in the
  // cut below. Counter 3 needs a length of at least 4.
  length = std::max<size_t>(length, counter + 1);
  // Rates at their defaults at the end of the list need not be written.
  while (length > 0 && list[length - 1] == defaultRate(int(length - 1)))
    --length;
  list.resize(length);
  // An empty Value makes assign erase the key, so no empty array remains in the file.
  assign(device, "counter_rates",
         list.empty() ? DeviceSettings::Value{} : DeviceSettings::Value{list});
}

// A key of an inline table of the device ("input", "record").
void applyNested(const std::string &tableName, const std::string &key,
                 const DeviceSettings::Value &value, toml::table &device) {
  // A removal from a table that does not exist returns early and leaves the device untouched. The
  // same steps serve "dio", whose keys are port numbers.
  const bool removal = std::holds_alternative<std::monostate>(value);
  toml::table *nested = device[tableName].as_table();
  if (!nested) {
    if (removal)
      return;
    toml::table table;
    table.is_inline(true);
    device.insert_or_assign(tableName, std::move(table));
    // The local table has been moved from, so the pointer is fetched again to reach the one the
    // device now owns.
    nested = device[tableName].as_table();
  }
  assign(*nested, key, value);
  // Taking out the last key drops the table as well, so the file looks as if it had never been
  // set.
  if (nested->empty())
    device.erase(tableName);
}

// Gives strings without the quotation marks TOML would print, and joins arrays with commas, the
// form that counter_rates accepts as input. Other kinds of node are streamed as TOML writes them.
std::string valueText(const toml::node &node) {
  if (const auto *text = node.as_string())
    return text->get();
  if (const auto *array = node.as_array()) {
    std::string joined;
    for (const toml::node &element : *array)
      joined += (joined.empty() ? "" : ",") + valueText(element);
    return joined;
  }
  // The boolean test leaves true and false to the stream below, so they are shown as words and
  // never as numbers.
  if (auto number = node.value<double>(); number && !node.is_boolean())
    return valuetext::numberText(*number);
  std::ostringstream out;
  node.visit([&](const auto &value) { out << value; });
  return out.str();
}

// A key's value, marked as the default when it is not written or written
// as the default value.
DeviceSettings::Line line(const toml::table &table, const std::string &key,
                          const std::string &shownKey,
                          const std::string &fallback) {
  const toml::node *node = table.get(key);
  const std::string value = node ? valueText(*node) : fallback;
  // Default or not is decided by comparing text, so a fallback has to be spelled exactly as
  // valueText would print that value.
  return {shownKey, value, value == fallback};
}

// Shows just the keys that matter for the signal's kind: path and loop for a file, offset alone
// for a constant, amplitude and offset with frequency for a sine or with seed for noise. A key
// written for another kind stays in the file but is not listed. A missing or non-text kind counts
// as sine.
std::vector<DeviceSettings::Line> inputLines(const toml::table &device) {
  static const toml::table none;
  const toml::table *input = device["input"].as_table();
  if (!input)
    input = &none;
  const std::string kind = input->get("kind") && input->get("kind")->is_string()
                               ? input->get("kind")->as_string()->get()
                               : std::string("sine");
  std::vector<DeviceSettings::Line> lines = {
      line(*input, "kind", "input.kind", "sine")};
  const auto add = [&](const char *key, const char *fallback) {
    lines.push_back(line(*input, key, std::string("input.") + key, fallback));
  };
  if (kind == "file") {
    add("path", "(nezadán)");
    add("loop", "false");
    return lines;
  }
  if (kind != "constant")
    add("amplitude", "1000");
  add("offset", "2048");
  if (kind == "sine")
    add("frequency", "50");
  if (kind == "noise")
    add("seed", "1");
  return lines;
}

// Lists all 24 counters, written or not. A rate equal to its default is marked as default even
// when the file spells it out, as the leading 10 in [10, 500] is.
std::vector<DeviceSettings::Line> counterLines(const toml::table &device) {
  std::vector<DeviceSettings::Line> lines;
  const toml::array *written = device["counter_rates"].as_array();
  const std::vector<double> list = allRates(device);
  for (int n = 0; n < kCounterCount; ++n) {
    const bool isWritten = written && size_t(n) < written->size();
    lines.push_back({kRatePrefix + std::to_string(n),
                     isWritten ? valueText(*written->get(n))
                               : valuetext::numberText(list[n]),
                     list[n] == defaultRate(n)});
  }
  lines.push_back(line(device, "gate_period_ms", "gate_period_ms", "1000"));
  lines.push_back(line(device, "irq_queue", "irq_queue", "4096"));
  return lines;
}

// `given` as an absolute path naming the file the system opens for it.
// Removing "dir/.." by text alone is wrong where dir is a link (the
// system's ".." is the link target's parent), so a path with ".." has its
// folder resolved as the system does; its last part stays as named, so a
// link to a file stays a link.
std::filesystem::path resolvedPath(const std::string &given) {
  namespace fs = std::filesystem;
  // Only puts the current folder in front of a relative name; ".." parts survive, so they can be
  // looked for next.
  const fs::path absolute = fs::absolute(given);
  const bool climbs =
      std::any_of(absolute.begin(), absolute.end(),
                  [](const fs::path &part) { return part == ".."; });
  // Without "..", the clean-up by text drops just "." parts and doubled separators, so it cannot
  // change which file is meant, and links stay as named.
  if (!climbs)
    return absolute.lexically_normal();
  const fs::path name = absolute.filename();
  // With no real file name at the end there is nothing to keep as named, so the whole path is
  // resolved. Otherwise only the folder is: if /data/link points to /srv/rec, then
  // /data/link/../x.wav becomes /srv/x.wav. weakly_canonical accepts parts that do not exist yet,
  // as with a recording still to be made.
  if (name.empty() || name == ".." || name == ".")
    return fs::weakly_canonical(absolute);
  return fs::weakly_canonical(absolute.parent_path()) / name;
}

std::vector<DeviceSettings::Line>
multifunctionLines(const toml::table &device) {
  std::vector<DeviceSettings::Line> lines = inputLines(device);
  static const toml::table none;
  const toml::table *record = device["record"].as_table();
  // The fallback is a remark for the reader, not a value that can be set: without the key, that
  // stream is not recorded.
  for (const char *stream : {"output", "input"})
    lines.push_back(line(record ? *record : none, stream,
                         std::string("record.") + stream,
                         "(nezaznamenává se)"));
  return lines;
}

// The wires the device's `dio` table writes; the ports it does not name
// keep the default pairs.
std::vector<DeviceSettings::Line> dioLines(const std::string &kind,
                                           const toml::table &device) {
  const toml::table *dio = device["dio"].as_table();
  // An empty table counts as none. A counter device then gets no line at all, while other kinds
  // get one line that describes the default pairs.
  if (!dio || dio->empty()) {
    if (kind == kCounter)
      return {};
    return {{"dio", "porty zapojené v párech (0 s 1, 2 s 3, ...)", true}};
  }
  // TOML tables iterate in the order of their text keys, with "10" before "2", so the port number
  // is kept beside each line for sorting. A key that is no number gets -1 and comes first.
  std::vector<std::pair<int64_t, DeviceSettings::Line>> lines;
  for (const auto &[port, wire] : *dio) {
    const std::string name(port.str());
    lines.push_back({valuetext::parseWhole(name).value_or(-1),
                     {kDioPrefix + name, valueText(wire), false}});
  }
  std::sort(lines.begin(), lines.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<DeviceSettings::Line> sorted;
  for (auto &entry : lines)
    sorted.push_back(std::move(entry.second));
  return sorted;
}

} // namespace

// Splits at the first "=", so the value may contain further ones. "counter_rate.3=1000" gives the
// kind "counter" and 1000.0; "counter_rate.3=" gives an empty Value, a removal. The device is not
// known here: the kind is returned for the caller to compare.
DeviceSettings::Change DeviceSettings::parse(const std::string &argument) {
  const size_t equals = argument.find('=');
  if (equals == std::string::npos)
    throw CommandError(ExitStatus::Usage,
                       "„" + argument +
                           "“: zadejte KLÍČ=HODNOTA, například "
                           "input.kind=sine nebo counter_rate.0=1000.");
  const std::string key = argument.substr(0, equals);
  const std::string text = argument.substr(equals + 1);
  if (const auto counter = rateCounter(key)) {
    return {key, kCounter, text.empty() ? Value{} : Value{rate(key, text)}};
  }
  if (dioPort(key))
    return {key, kAnyKind, text.empty() ? Value{} : Value{dioWire(key, text)}};
  for (const Key &known : kKeys) {
    if (key == known.name)
      return {key, known.deviceKind,
              text.empty() ? Value{} : checked(known, text)};
  }
  throw CommandError(ExitStatus::Usage,
                     "Neznámý klíč „" + key +
                         "“. Klíče vypíše simcardadmin set --help.");
}

// With the configuration in /etc/sim, /etc/sim/signals/a.wav is stored as signals/a.wav.
// /home/a.wav would need ../../home/a.wav, so it is stored in full.
std::string DeviceSettings::storedPath(const std::string &given,
                                       const std::string &configFile) {
  namespace fs = std::filesystem;
  const fs::path file = resolvedPath(given);
  const fs::path folder =
      fs::absolute(configFile).lexically_normal().parent_path();
  const fs::path relative = file.lexically_relative(folder);
  // An empty result means there is no relative way, as between two Windows drives. The test
  // compares a whole path part, so a folder named "..x" still counts as inside.
  if (!relative.empty() && *relative.begin() != "..")
    return relative.generic_string();
  return file.generic_string();
}

// Expects a change made by parse and does not look at deviceKind, so the caller must have matched
// it with the device. The change is taken by value because a file name in it is rewritten.
void DeviceSettings::apply(Change change, toml::table &device,
                           const std::string &configFile) {
  if (isPathKey(change.key)) {
    // A removal holds no string, so it passes unchanged and the key is erased below.
    if (auto *path = std::get_if<std::string>(&change.value))
      *path = storedPath(*path, configFile);
  }
  // The order matters: whole tables are matched by exact name, then prefixes lead to the nested
  // tables, and what is left is a key directly in the device's table. The substr offsets are the
  // prefix lengths: 4 for "dio.", 6 for "input.", 7 for "record.".
  if (const auto counter = rateCounter(change.key))
    applyRate(*counter, change.value, device);
  else if (change.key == "input" || change.key == "record" ||
           change.key == "dio")
    device.erase(change.key);
  else if (dioPort(change.key))
    applyNested("dio", change.key.substr(4), change.value, device);
  else if (change.key.rfind("input.", 0) == 0)
    applyNested("input", change.key.substr(6), change.value, device);
  else if (change.key.rfind("record.", 0) == 0)
    applyNested("record", change.key.substr(7), change.value, device);
  else
    assign(device, change.key, change.value);
}

std::vector<DeviceSettings::Line>
DeviceSettings::describe(const std::string &kind, const toml::table &device) {
  // Any kind other than "counter" is described as multifunction. The port lines follow for both,
  // as ports do not depend on the kind.
  std::vector<Line> lines =
      kind == kCounter ? counterLines(device) : multifunctionLines(device);
  for (Line &line : dioLines(kind, device))
    lines.push_back(std::move(line));
  return lines;
}

// Ranges and defaults are repeated here as plain text, so a change to the key table, defaultRate
// or the fallbacks used by describe has to be made here too.
const char *DeviceSettings::help() {
  return R"(Multifunkční zařízení (MV-MF01 a jiné typy druhu multifunction):
  input.kind=sine|constant|noise|file   druh vstupního signálu (výchozí sine)
  input.amplitude=ČÍSLO                 amplituda v kódech, 0 až 1000000 (1000)
  input.offset=ČÍSLO                    střední hodnota v kódech, -1000000 až
                                        1000000 (2048)
  input.frequency=ČÍSLO                 kmitočet sinusovky v Hz, 0 až 1000000
                                        (50)
  input.seed=CELÉ_ČÍSLO                 semínko šumu, 0 a více (1)
  input.path=SOUBOR                     záznam signálu: textový soubor nebo WAV;
                                        relativní cesta vůči aktuální složce
  input.loop=true|false                 přehrávat záznam stále dokola (false)
  record.output=SOUBOR                  zaznamenávat výstup do souboru WAV
  record.input=SOUBOR                   zaznamenávat vstup do souboru WAV;
                                        relativní cesta vůči aktuální složce
Čítačová zařízení (MV-CT24 a jiné typy druhu counter):
  counter_rate.N=ČÍSLO                  pulzů za sekundu na vstupu čítače N
                                        (0 až 23), 0 až 1000000000; výchozí
                                        (N + 1) * 10
  counter_rates=ČÍSLO,ČÍSLO,...         kmitočty čítačů 0, 1, ... najednou
  gate_period_ms=CELÉ_ČÍSLO             perioda hradla v ms, 1 až 3600000 (1000)
  irq_queue=CELÉ_ČÍSLO                  délka fronty přerušení, 1 až 1000000 (4096)
Zařízení s digitálními porty (počet portů a jejich šířku dává typ):
  "dio.N=port M"                        vstupní port N čte, co vysílá port M
  "dio.N=constant V"                    port N čte stálou hodnotu V (i 0x5A)
  "dio.N=count R"                       port N čte počet, který roste R krát
                                        za sekundu, 0 až 1000000000
                                        výchozí: porty v párech (0 s 1, 2 s 3)
KLÍČ= bez hodnoty vrátí výchozí hodnotu; input= vrátí výchozí signál.
Čísla se píší s desetinnou tečkou.)";
}
