/*
 * Turns KEY=VALUE arguments into typed changes of a device's TOML table, and such a table back
 * into lines to show, with a help text built from the card's schema. parse() splits the argument,
 * finds the key and has the schema check the value; apply() then writes the result into the table
 * in memory, while describe() and written() read it. An empty value travels as std::monostate and
 * means removal, so the default applies again. Counter rates and port wires are recognised before
 * the other keys, since one numbered key stands for one item of a list or table.
 */
#include "DeviceSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "CardSchema.h"
#include "CommandError.h"
#include "ValueText.h"

namespace {

constexpr const char *kMultifunction = "multifunction";
constexpr const char *kCounter = "counter";
constexpr const char *kRatePrefix = "counter_rate.";
constexpr const char *kDioPrefix = "dio.";
constexpr const char *kRatesKey = "device.counter_rates";
constexpr const char *kWireKey = "device.dio.N";
constexpr const char *kChannelKey = "device.input.N";

// The card's name of a key as the command writes it: "input.kind" is
// "device.input.kind".
std::string schemaName(const std::string &key) { return "device." + key; }

// The device kind a key applies to; empty for every kind.
std::string kindOf(const MvSimKey &key) {
  // Compared whole, not as a bit mask: a value other than exactly one of the two kinds falls
  // through to the empty answer.
  if (key.kinds == MV_SIM_KIND_MULTIFUNCTION)
    return kMultifunction;
  if (key.kinds == MV_SIM_KIND_COUNTER)
    return kCounter;
  return {};
}

// A device key that `set` changes: not the name and type, which `add`
// writes, and not a key of one port ("dio.N" stands for them).
std::optional<MvSimKey> settableKey(const std::string &key) {
  // The key is looked up with "device." in front, so "input.kind" is found as "device.input.kind".
  // The wire entry is turned away because dioPort() handles ports.
  const std::optional<MvSimKey> found = CardSchema::find(schemaName(key));
  if (!found || found->kinds == 0 || found->required ||
      std::string(found->name) == kWireKey)
    return std::nullopt;
  return found;
}

// Whether `key` names a file.
bool isPathKey(const std::string &key) {
  const std::optional<MvSimKey> found = settableKey(key);
  return found && found->form == MV_SIM_FORM_PATH;
}

[[noreturn]] void refuse(const std::string &key, const std::string &value,
                         const std::string &expected) {
  throw CommandError(ExitStatus::Usage, key + ": hodnota „" + value +
                                            "“ neplatí: " + expected + ".");
}

// The number N of "PREFIXN" from 0 to `last`, or empty when the key does
// not start with the prefix.
std::optional<int> numbered(const std::string &key, const std::string &prefix,
                            int last, const std::string &what) {
  // A foreign prefix gives an empty answer and lets the caller try other keys, but a matching
  // prefix with a bad number throws at once. "counter_rate.3" yields 3, "dio.x" is refused, and
  // "counter_rates" passes as foreign because it lacks the dot.
  if (key.rfind(prefix, 0) != 0)
    return std::nullopt;
  const auto n = valuetext::parseWhole(key.substr(prefix.size()));
  if (!n || *n < 0 || *n > last)
    throw CommandError(ExitStatus::Usage,
                       key + ": " + what + " mají čísla 0 až " +
                           std::to_string(last) + " (" + prefix + "0 až " +
                           prefix + std::to_string(last) + ").");
  return static_cast<int>(*n);
}

// The counter of "counter_rate.N", or empty when the key is not one.
std::optional<int> rateCounter(const std::string &key) {
  // Numbers start at 0, so a list of at most 8 rates would allow counter_rate.0 to counter_rate.7.
  return numbered(key, kRatePrefix, CardSchema::key(kRatesKey).maxItems - 1,
                  "čítače");
}

// The port of "dio.N", or empty when the key is not one. The type decides
// how many ports a device has; the library checks that when the change is
// loaded, this only the range any type can have.
std::optional<int> dioPort(const std::string &key) {
  return numbered(key, kDioPrefix, int(CardSchema::key(kWireKey).max),
                  "digitální porty");
}

// One counter's rate: an item of the card's list of rates.
double rate(const std::string &key, const std::string &text) {
  // The schema describes the whole list, so its verdict alone could accept "100,200". The comma is
  // ruled out first, because one counter takes one number; the accepted text is then parsed
  // without a further check.
  const MvSimKey rates = CardSchema::key(kRatesKey);
  if (text.find(',') != std::string::npos ||
      CardSchema::verdict(rates, text) != MV_SIM_VALUE_ACCEPTED)
    refuse(key, text,
           "kmitočet je číslo od " + CardSchema::boundText(rates.min) + " do " +
               CardSchema::boundText(rates.max) + " pulzů za sekundu");
  return *valuetext::parseNumber(text);
}

std::string tableExample(const std::string &table) {
  if (table == "record")
    return "record.output=vystup.wav";
  if (table == "dio")
    return "\"dio.1=constant 0x5A\"";
  return "input.kind=sine";
}

// The typed value of a key, checked by the card.
DeviceSettings::Value checked(const std::string &name, const MvSimKey &key,
                              const std::string &text) {
  // Only a value that is not empty gets here: parse() turns "input=" into a removal before calling
  // this function.
  if (key.form == MV_SIM_FORM_TABLE)
    refuse(name, text,
           "celou tabulku lze jen odstranit (" + name +
               "=); hodnoty se zadávají jednotlivě, např. " +
               tableExample(name));
  // Must precede the switch, whose branches dereference the parsed number without testing it and
  // rely on the schema having accepted the text.
  const std::string problem = CardSchema::problem(name, key, text);
  if (!problem.empty())
    throw CommandError(ExitStatus::Usage, problem);
  switch (key.form) {
  case MV_SIM_FORM_NUMBER:
    return *valuetext::parseNumber(text);
  case MV_SIM_FORM_WHOLE:
    return *valuetext::parseWhole(text);
  case MV_SIM_FORM_FLAG:
    // Any other text the schema accepts for a flag counts as false.
    return text == "true" || text == "1";
  // "1000,2.5" is cut at the comma and becomes the list 1000 and 2.5.
  case MV_SIM_FORM_NUMBERS: {
    std::vector<double> list;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
      list.push_back(*valuetext::parseNumber(item));
    return list;
  }
  // Paths, choices and plain text stay as typed; apply() later rewrites a path for storage.
  default:
    return text;
  }
}

// A number as TOML writes it best: whole numbers without a decimal point.
void assignNumber(toml::table &table, const std::string &key, double value) {
  // Below 9e15 a double still holds each whole number exactly and the cast to int64_t cannot
  // overflow. 1000.0 is written as 1000, while 0.5, infinity and NaN stay floating-point.
  if (std::floor(value) == value && std::fabs(value) < 9e15)
    table.insert_or_assign(key, static_cast<int64_t>(value));
  else
    table.insert_or_assign(key, value);
}

// Applies the rule of assignNumber() to each item by itself, so one array may mix whole and
// decimal numbers, as in [1000, 2.5].
toml::array numberArray(const std::vector<double> &values) {
  toml::array array;
  for (double value : values) {
    if (std::floor(value) == value && std::fabs(value) < 9e15)
      array.push_back(static_cast<int64_t>(value));
    else
      array.push_back(value);
  }
  return array;
}

void assign(toml::table &table, const std::string &key,
            const DeviceSettings::Value &value) {
  // A removal erases the key, and erasing one that is not there changes nothing. The last branch
  // takes the list by std::get, so a new alternative added to Value needs a branch before it, or
  // std::get would throw.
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

// The card's default rate of each counter.
const std::vector<double> &defaultRates() {
  // Read from the schema on first use and kept for the life of the program.
  static const std::vector<double> rates =
      CardSchema::fallbackNumbers(CardSchema::key(kRatesKey));
  return rates;
}

// at() throws on a counter beyond the defaults; callers take the number from rateCounter() or from
// a list of the same length.
double defaultRate(int counter) { return defaultRates().at(counter); }

// The device's counter rates as a full list, defaults filled in.
std::vector<double> allRates(const toml::table &device) {
  // The result is as long as the list of defaults: written items beyond that are ignored, and one
  // that is not a number keeps its default. A written [500] sets counter 0 and leaves the others
  // at their defaults.
  std::vector<double> list = defaultRates();
  if (const toml::array *written = device["counter_rates"].as_array()) {
    for (size_t n = 0; n < written->size() && n < list.size(); ++n)
      list[n] = written->get(n)->value<double>().value_or(list[n]);
  }
  return list;
}

void applyRate(int counter, const DeviceSettings::Value &value,
               toml::table &device) {
  // Works on the full list so that a rate can be set beyond the written end. With [500] written,
  // setting counter 2 to 1000 raises length from 1 to 3 and writes 500, the default of counter 1,
  // and 1000. Resetting counter 2 trims both trailing defaults and leaves [500].
  std::vector<double> list = allRates(device);
  const toml::array *written = device["counter_rates"].as_array();
  size_t length = written ? std::min<size_t>(written->size(), list.size()) : 0;
  const auto *number = std::get_if<double>(&value);
  // A removal carries no number, so the counter gets its default back, which the trimming below
  // may then drop.
  list[counter] = number ? *number : defaultRate(counter);
  length = std::max<size_t>(length, counter + 1);
  // Rates at their defaults at the end of the list need not be written.
  while (length > 0 && list[length - 1] == defaultRate(int(length - 1)))
    --length;
  list.resize(length);
  // When all rates are at their defaults the list is empty, and the empty Value erases the key
  // instead of writing [].
  assign(device, "counter_rates",
         list.empty() ? DeviceSettings::Value{} : DeviceSettings::Value{list});
}

// A key of an inline table of the device ("input", "record", "impair"); a
// dotted key ("2.kind" of "input") is a key of a table inside it, made
// inline as well, and an emptied table goes.
void applyNested(const std::string &tableName, const std::string &key,
                 const DeviceSettings::Value &value, toml::table &device) {
  // Needed before the table is fetched: removing a key from a table that does not exist must not
  // create that table.
  const bool removal = std::holds_alternative<std::monostate>(value);
  toml::table *nested = device[tableName].as_table();
  if (!nested) {
    if (removal)
      return;
    toml::table table;
    table.is_inline(true);
    device.insert_or_assign(tableName, std::move(table));
    // Fetched again, because the local table was moved into the document and the pointer has to
    // name the stored one.
    nested = device[tableName].as_table();
  }
  // Splits at the first dot and descends: "2.kind" in "input" becomes "kind" in the table "2" of
  // "input". A removal written as "input.2=" has no further dot and erases the whole table "2".
  if (const size_t dot = key.find('.'); dot != std::string::npos)
    applyNested(key.substr(0, dot), key.substr(dot + 1), value, *nested);
  else
    assign(*nested, key, value);
  // Checked on the way back from each level, so removing the last key of input.2 erases "2" and
  // then "input", if nothing else is left in it.
  if (nested->empty())
    device.erase(tableName);
}

std::string valueText(const toml::node &node) {
  if (const auto *text = node.as_string())
    return text->get();
  // Items are joined by commas without spaces, the form in which the command takes a list of
  // numbers.
  if (const auto *array = node.as_array()) {
    std::string joined;
    for (const toml::node &element : *array)
      joined += (joined.empty() ? "" : ",") + valueText(element);
    return joined;
  }
  // Flags are kept out of this branch so that they are shown as true or false and not as numbers.
  if (auto number = node.value<double>(); number && !node.is_boolean())
    return valuetext::numberText(*number);
  // Whatever is left, such as flags and dates, is printed by the TOML library itself.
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
  // The comparison is between texts, so a default is recognised only if the schema spells it the
  // way valueText() would.
  const std::string value = node ? valueText(*node) : fallback;
  return {shownKey, value, value == fallback};
}

// The card's default of a key as the command shows it.
std::string fallbackOf(const std::string &key) {
  return CardSchema::key(schemaName(key)).fallback;
}

std::vector<DeviceSettings::Line> inputLines(const toml::table &device) {
  static const toml::table none;
  const toml::table *input = device["input"].as_table();
  // An empty table stands in for a missing one, so the lines below need no null checks and show
  // the defaults.
  if (!input)
    input = &none;
  // The kind decides which keys are listed. One that is not text is treated as if it were not
  // written.
  const std::string kind = input->get("kind") && input->get("kind")->is_string()
                               ? input->get("kind")->as_string()->get()
                               : fallbackOf("input.kind");
  std::vector<DeviceSettings::Line> lines = {
      line(*input, "kind", "input.kind", fallbackOf("input.kind"))};
  const auto add = [&](const char *key, const std::string &fallback) {
    lines.push_back(line(*input, key, std::string("input.") + key, fallback));
  };
  const auto addDefault = [&](const char *key) {
    add(key, fallbackOf(std::string("input.") + key));
  };
  // A signal played from a file shows its path, loop and channels and none of the waveform keys.
  if (kind == "file") {
    add("path", "(nezadán)");
    addDefault("loop");
    add("channels", "(po pořadě)");
    return lines;
  }
  // The keys build up by kind: "constant" shows only the offset, "noise" the amplitude, offset and
  // seed, and "sine" the amplitude, offset, frequency and phase.
  if (kind != "constant")
    addDefault("amplitude");
  addDefault("offset");
  if (kind == "sine" || kind == "square" || kind == "triangle" ||
      kind == "sawtooth") {
    addDefault("frequency");
    addDefault("phase");
  }
  if (kind == "noise")
    addDefault("seed");
  return lines;
}

std::vector<DeviceSettings::Line> counterLines(const toml::table &device) {
  std::vector<DeviceSettings::Line> lines;
  const toml::array *written = device["counter_rates"].as_array();
  const std::vector<double> list = allRates(device);
  // Lists every counter, written or not. Written items show their text from the file, the others
  // the default filled in by allRates().
  for (int n = 0; n < int(list.size()); ++n) {
    const bool isWritten = written && size_t(n) < written->size();
    lines.push_back({kRatePrefix + std::to_string(n),
                     isWritten ? valueText(*written->get(n))
                               : valuetext::numberText(list[n]),
                     list[n] == defaultRate(n)});
  }
  for (const char *key : {"gate_period_ms", "irq_queue"})
    lines.push_back(line(device, key, key, fallbackOf(key)));
  return lines;
}

// `given` as an absolute path naming the file the system opens for it.
// Removing "dir/.." by text alone is wrong where dir is a link (the
// system's ".." is the link target's parent), so a path with ".." has its
// folder resolved as the system does; its last part stays as named, so a
// link to a file stays a link.
std::filesystem::path resolvedPath(const std::string &given) {
  namespace fs = std::filesystem;
  // A relative path is taken from the current directory, not from the folder of the configuration
  // file.
  const fs::path absolute = fs::absolute(given);
  const bool climbs =
      std::any_of(absolute.begin(), absolute.end(),
                  [](const fs::path &part) { return part == ".."; });
  if (!climbs)
    return absolute.lexically_normal();
  // A path ending in a slash, "." or ".." has no last name to preserve, so it is resolved whole.
  const fs::path name = absolute.filename();
  if (name.empty() || name == ".." || name == ".")
    return fs::weakly_canonical(absolute);
  // With /a/link leading to /b/c, "/a/link/../x.wav" becomes /b/x.wav; shortening the text alone
  // would give /a/x.wav.
  return fs::weakly_canonical(absolute.parent_path()) / name;
}

std::vector<DeviceSettings::Line>
multifunctionLines(const toml::table &device) {
  std::vector<DeviceSettings::Line> lines = inputLines(device);
  static const toml::table none;
  // The channels' own tables, each key they write.
  if (const toml::table *input = device["input"].as_table()) {
    // Plain values such as kind or offset are not tables; for them the inner loop runs over the
    // empty table and adds nothing, as inputLines() has dealt with them already.
    for (const auto &[channel, node] : *input) {
      const toml::table *own = node.as_table();
      for (const auto &[key, value] : own ? *own : none)
        lines.push_back({"input." + std::string(channel.str()) + "." +
                             std::string(key.str()),
                         valueText(value), false});
    }
  }
  lines.push_back(line(device, "loopback", "loopback", fallbackOf("loopback")));
  // Without an impair table the keys are read from the empty one, so each still gets a line with
  // its default.
  const toml::table *impair = device["impair"].as_table();
  for (const char *key : {"noise_rms", "drift", "gain_error", "loop_delay",
                          "loop_attenuation", "clock_ppm"})
    lines.push_back(line(impair ? *impair : none, key,
                         std::string("impair.") + key,
                         fallbackOf(std::string("impair.") + key)));
  const toml::table *record = device["record"].as_table();
  for (const char *stream : {"output", "input", "dio"})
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
  // Without wires a counter device gets no line at all, while other kinds get one that describes
  // the default pairs.
  if (!dio || dio->empty()) {
    if (kind == kCounter)
      return {};
    return {{"dio", "porty zapojené v párech (0 s 1, 2 s 3, ...)", true}};
  }
  // The table yields its keys in text order, where "10" comes before "2", so each line is paired
  // with its port number for sorting. A key that is not a number gets -1 and comes first.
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

DeviceSettings::Change DeviceSettings::parse(const std::string &argument) {
  // Only the first equals sign separates, so a value may contain more: "record.output=a=b.wav"
  // sets the path "a=b.wav".
  const size_t equals = argument.find('=');
  if (equals == std::string::npos)
    throw CommandError(ExitStatus::Usage,
                       "„" + argument +
                           "“: zadejte KLÍČ=HODNOTA, například "
                           "input.kind=sine nebo counter_rate.0=1000.");
  const std::string key = argument.substr(0, equals);
  const std::string text = argument.substr(equals + 1);
  // An empty text never reaches rate() and becomes a removal, as in the branches for ports and
  // other keys.
  if (const auto counter = rateCounter(key)) {
    return {key, kCounter, text.empty() ? Value{} : Value{rate(key, text)}};
  }
  if (dioPort(key)) {
    const MvSimKey wire = CardSchema::key(kWireKey);
    if (text.empty())
      return {key, kindOf(wire), Value{}};
    const std::string problem = CardSchema::problem(key, wire, text);
    if (!problem.empty())
      throw CommandError(ExitStatus::Usage, problem);
    // The wire is put together again from its two words with one space between them, so "port   3"
    // is stored as "port 3".
    std::istringstream in(text);
    std::string word, argument;
    in >> word >> argument;
    return {key, kindOf(wire), word + " " + argument};
  }
  // An empty kind in the result means that the key applies to each kind of device.
  if (const std::optional<MvSimKey> known = settableKey(key))
    return {key, kindOf(*known),
            text.empty() ? Value{} : checked(key, *known, text)};
  throw CommandError(ExitStatus::Usage,
                     "Neznámý klíč „" + key +
                         "“. Klíče vypíše simcardadmin set --help.");
}

std::string DeviceSettings::storedPath(const std::string &given,
                                       const std::string &configFile) {
  namespace fs = std::filesystem;
  // Both paths are made absolute and normalised before they are compared, because
  // lexically_relative() looks at the text only.
  const fs::path file = resolvedPath(given);
  const fs::path folder =
      fs::absolute(configFile).lexically_normal().parent_path();
  const fs::path relative = file.lexically_relative(folder);
  // For a configuration /etc/sim/card.toml, /etc/sim/rec/out.wav is stored as "rec/out.wav".
  // /etc/out.wav would give "../out.wav", which leaves the folder, so the absolute path is kept.
  // The relative path is empty when the two have no common root.
  if (!relative.empty() && *relative.begin() != "..")
    return relative.generic_string();
  return file.generic_string();
}

void DeviceSettings::apply(Change change, toml::table &device,
                           const std::string &configFile) {
  // The change is taken by value so that its path can be rewritten here. A removal holds no string
  // and passes unchanged.
  if (isPathKey(change.key)) {
    if (auto *path = std::get_if<std::string>(&change.value))
      *path = storedPath(*path, configFile);
  }
  // Order matters here: names of whole tables are matched exactly and erased before the prefixes
  // are tried. The numbers given to substr are the prefix lengths, so "input.2.kind" reaches
  // applyNested() as the key "2.kind" of "input".
  if (const auto counter = rateCounter(change.key))
    applyRate(*counter, change.value, device);
  else if (change.key == "input" || change.key == "record" ||
           change.key == "dio" || change.key == "impair")
    device.erase(change.key);
  else if (dioPort(change.key))
    applyNested("dio", change.key.substr(4), change.value, device);
  else if (change.key.rfind("input.", 0) == 0)
    applyNested("input", change.key.substr(6), change.value, device);
  else if (change.key.rfind("record.", 0) == 0)
    applyNested("record", change.key.substr(7), change.value, device);
  else if (change.key.rfind("impair.", 0) == 0)
    applyNested("impair", change.key.substr(7), change.value, device);
  else
    assign(device, change.key, change.value);
}

const toml::node *DeviceSettings::written(const toml::table &device,
                                          const std::string &key) {
  if (const auto counter = rateCounter(key)) {
    const toml::array *rates = device["counter_rates"].as_array();
    // Null also for a counter beyond the end of the written list, which then runs at its default.
    return rates ? rates->get(size_t(*counter)) : nullptr;
  }
  const size_t dot = key.find('.');
  const toml::node *node = device.get(key.substr(0, dot));
  if (dot == std::string::npos)
    return node;
  const toml::table *nested = node ? node->as_table() : nullptr;
  // Follows the dots one table at a time: "input.2.kind" looks up "input", then "2", then "kind".
  // A missing step, or a value where a table is needed, gives null.
  return nested ? written(*nested, key.substr(dot + 1)) : nullptr;
}

std::vector<DeviceSettings::Line>
DeviceSettings::describe(const std::string &kind, const toml::table &device) {
  // Any kind other than "counter" is described as multifunction. The port lines come last for
  // both.
  std::vector<Line> lines =
      kind == kCounter ? counterLines(device) : multifunctionLines(device);
  for (Line &line : dioLines(kind, device))
    lines.push_back(std::move(line));
  return lines;
}

namespace {

// What a key's value looks like on the command line.
std::string placeholder(const MvSimKey &key) {
  switch (key.form) {
  case MV_SIM_FORM_NUMBER:
    return "ČÍSLO";
  case MV_SIM_FORM_WHOLE:
    return "CELÉ_ČÍSLO";
  case MV_SIM_FORM_PATH:
    return "SOUBOR";
  case MV_SIM_FORM_FLAG:
    return "true|false";
  case MV_SIM_FORM_CHOICE:
    // The schema's own list of choices serves as the placeholder, so the help follows the schema.
    return key.choices;
  case MV_SIM_FORM_NUMBERS:
    return "ČÍSLO,ČÍSLO,...";
  default:
    return "TEXT";
  }
}

// One key of the help: its usage in a column of 38 characters, then its
// sentence wrapped beside it.
void helpLine(std::ostringstream &out, const std::string &usage,
              const std::string &sentence) {
  constexpr size_t kColumn = 40, kWidth = 80;
  // Two spaces, the usage padded to 37 and one space make 40, where the sentence starts. A longer
  // usage keeps a line to itself and the sentence begins below, indented by 40. Widths are counted
  // in characters because Czech letters take more than one byte in UTF-8.
  std::string line = "  " + valuetext::padded(usage, kColumn - 3) + " ";
  if (valuetext::characterCount(line) > kColumn)
    line = "  " + usage + "\n" + std::string(kColumn, ' ');
  // Measures the last line only. Without a line break rfind() returns npos, and adding 1 wraps to
  // 0, so the whole text is measured.
  size_t length = valuetext::characterCount(line.substr(line.rfind('\n') + 1));
  std::istringstream words(sentence);
  bool first = true;
  for (std::string word; words >> word; first = false) {
    const size_t wordLength = valuetext::characterCount(word);
    // At length 75 a word of 4 characters still fits (75 + 1 + 4 = 80) and one of 5 wraps. The
    // first word is never wrapped, so a very long one cannot leave an empty line.
    if (!first && length + 1 + wordLength > kWidth) {
      line += "\n" + std::string(kColumn, ' ');
      length = kColumn;
    } else if (!first) {
      line += ' ';
      ++length;
    }
    line += word;
    length += wordLength;
  }
  out << line << '\n';
}

std::string sentence(const MvSimKey &key) {
  std::string text = key.help;
  // Choices and flags already show their allowed values in the placeholder, so repeating the rule
  // is left out for them, as it is for paths.
  if (key.form != MV_SIM_FORM_CHOICE && key.form != MV_SIM_FORM_FLAG &&
      key.form != MV_SIM_FORM_PATH)
    text += " Hodnota: " + std::string(key.ruleCzech) + ".";
  // An empty default is not mentioned. Defaults of number lists are left to kindKeys(), which
  // shows a few of them in the line for a single counter.
  if (*key.fallback && key.form != MV_SIM_FORM_NUMBERS)
    text += " Výchozí: " + std::string(key.fallback) + ".";
  return text;
}

// The settable keys of one kind, as the help lists them.
void kindKeys(std::ostringstream &out, int32_t kinds) {
  for (const MvSimKey &key : CardSchema::keys()) {
    const std::string name = key.name;
    // An input channel's own table takes the input's keys, one line for
    // them all.
    if (key.kinds == kinds && name == kChannelKey)
      helpLine(out, "input.N.KLÍČ=HODNOTA", key.help);
    // Leaves out required keys and whole tables. The wire key is skipped too, because help()
    // writes the lines for ports itself.
    if (key.kinds != kinds || key.required || key.form == MV_SIM_FORM_TABLE ||
        name == kWireKey)
      continue;
    const std::string shown = name.substr(std::string("device.").size());
    // There is no continue here: the list is offered one counter at a time and then, by the common
    // line below, also as a whole under counter_rates.
    if (name == kRatesKey) {
      // The text quotes the first, second and last default, so the schema must give at least two.
      const std::vector<double> &rates = defaultRates();
      helpLine(out, "counter_rate.N=ČÍSLO",
               "Pulzů za sekundu na vstupu čítače N (0 až " +
                   std::to_string(key.maxItems - 1) + "), od " +
                   CardSchema::boundText(key.min) + " do " +
                   CardSchema::boundText(key.max) +
                   ". Výchozí: " + valuetext::numberText(rates.front()) + ", " +
                   valuetext::numberText(rates[1]) + ", ..., " +
                   valuetext::numberText(rates.back()) + ".");
    }
    helpLine(out, shown + "=" + placeholder(key), sentence(key));
  }
}

} // namespace

std::string DeviceSettings::help() {
  std::ostringstream out;
  out << "Multifunkční zařízení (MV-MF01 a jiné typy druhu multifunction):\n";
  kindKeys(out, MV_SIM_KIND_MULTIFUNCTION);
  out << "Čítačová zařízení (MV-CT24 a jiné typy druhu counter):\n";
  kindKeys(out, MV_SIM_KIND_COUNTER);
  const MvSimKey wire = CardSchema::key(kWireKey);
  out << "Zařízení s digitálními porty (počet portů a jejich šířku dává "
         "typ):\n";
  // The forms of a wire are written out by hand, while the rule after them is taken from the
  // schema; a new form needs a line here.
  helpLine(out, "\"dio.N=port M\"", "vstupní port N čte, co vysílá port M");
  helpLine(out, "\"dio.N=constant V\"", "port N čte stálou hodnotu V (i 0x5A)");
  helpLine(out, "\"dio.N=count R\"",
           "port N čte počet, který roste R krát za sekundu");
  helpLine(out, "\"dio.N=file SOUBOR\"",
           "port N přehrává záznam .vcd, .sr nebo .csv podle hodin karty");
  // An empty usage leaves the left column blank, so the text lines up with the sentences above.
  helpLine(out, "",
           std::string(wire.help) + " Hodnota: " + wire.ruleCzech + ".");
  // The last line has no line break of its own; a caller that prints more has to add one.
  out << "KLÍČ= bez hodnoty vrátí výchozí hodnotu; input= vrátí výchozí "
         "signál;\n"
         "input.N= vrátí vstupu N signál z input; impair= vypne všechna "
         "zkreslení.\n"
         "Čísla se píší s desetinnou tečkou.";
  return out.str();
}
