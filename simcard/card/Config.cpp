#include "Config.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <unordered_map>

#include "DeviceName.h"
#include "RegularFile.h"
#include "TypeCatalogue.h"
#include "builtin_config.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

std::string describe(const std::string &file, int64_t line,
                     const std::string &key, const std::string &message) {
  std::ostringstream out;
  out << (file.empty() ? std::string("<built-in>") : file);
  if (line > 0)
    out << ':' << line;
  if (!key.empty())
    out << ": " << key;
  out << ": " << message;
  return out.str();
}

int64_t lineOf(const toml::node &node) {
  return static_cast<int64_t>(node.source().begin.line);
}

// Reads the fields of one file while remembering where it came from.
class Reader {
public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void fail(const toml::node &node, const std::string &key,
                         const std::string &message) const {
    throw ConfigError(file_, lineOf(node), key, message);
  }

  std::string text(const toml::table &table, const std::string &key,
                   const std::string &fallback, bool required) const {
    const toml::node *node = table.get(key);
    if (!node) {
      if (required)
        fail(table, key, "missing");
      return fallback;
    }
    if (!node->is_string())
      fail(*node, key, "must be a text in quotes");
    return std::string(node->as_string()->get());
  }

  int64_t integer(const toml::table &table, const std::string &key,
                  int64_t fallback, int64_t min, int64_t max) const {
    const toml::node *node = table.get(key);
    if (!node)
      return fallback;
    if (!node->is_integer())
      fail(*node, key, "must be a whole number");
    const int64_t v = node->as_integer()->get();
    if (v < min || v > max)
      fail(*node, key,
           "must lie between " + std::to_string(min) + " and " +
               std::to_string(max));
    return v;
  }

  double number(const toml::table &table, const std::string &key,
                double fallback) const {
    const toml::node *node = table.get(key);
    if (!node)
      return fallback;
    if (auto v = node->value<double>())
      return *v;
    fail(*node, key, "must be a number");
  }

  // Each element of an array of tables, such as [[device]].
  template <class F>
  void eachTable(const toml::table &root, const std::string &key, F f) const {
    const toml::node *node = root.get(key);
    if (!node)
      return;
    const toml::array *array = node->as_array();
    if (!array)
      fail(*node, key, "must be written as [[" + key + "]] tables");
    for (const toml::node &element : *array) {
      if (!element.is_table())
        fail(element, key, "must be written as [[" + key + "]] tables");
      f(*element.as_table());
    }
  }

  // A misspelt key would otherwise be ignored without a word.
  void onlyKeys(const toml::table &table, const std::string &section,
                std::initializer_list<std::string_view> allowed) const {
    for (const auto &[key, node] : table) {
      if (std::find(allowed.begin(), allowed.end(), key.str()) == allowed.end())
        fail(node,
             section.empty() ? std::string(key.str())
                             : section + "." + std::string(key.str()),
             "unknown key");
    }
  }

  // An operation of the library, or "*" for any.
  std::string operation(const toml::table &table,
                        const std::string &section) const {
    const std::string name = text(table, "operation", "", true);
    static const std::set<std::string_view> known = {
#define MV_OPERATION_NAME(op) #op,
        MV_FOR_EACH_OPERATION(MV_OPERATION_NAME)
#undef MV_OPERATION_NAME
    };
    if (name != "*" && !known.count(name))
      fail(*table.get("operation"), section + ".operation",
           "unknown operation \"" + name + "\"");
    return name;
  }

  const std::string &file() const { return file_; }

private:
  std::string file_;
};

// The position of each name in a list of types or devices.
template <class T>
std::unordered_map<std::string, size_t> indexOf(const std::vector<T> &list) {
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < list.size(); ++i)
    index.try_emplace(list[i].name, i);
  return index;
}

// A later table of a name replaces the earlier one in its place.
template <class T>
void addOrReplace(std::vector<T> &list,
                  std::unordered_map<std::string, size_t> &index, T item) {
  const auto [at, added] = index.try_emplace(item.name, list.size());
  if (added)
    list.push_back(std::move(item));
  else
    list[at->second] = std::move(item);
}

template <class T>
const T *find(const std::vector<T> &list,
              const std::unordered_map<std::string, size_t> &index,
              const std::string &name) {
  const auto at = index.find(name);
  return at == index.end() ? nullptr : &list[at->second];
}

void readCard(const Reader &r, const toml::table &root, Config &config) {
  r.onlyKeys(root, "", {"card", "type", "device", "fault", "override"});
  const toml::node *section = root.get("card");
  if (!section)
    return;
  const toml::table *card = section->as_table();
  if (!card)
    r.fail(*section, "card", "must be written as a [card] table");
  r.onlyKeys(*card, "card",
             {"clock", "speed", "journal", "memory_journal", "builtin_devices",
              "builtin_types"});
  const std::string clock = r.text(*card, "clock", "real", false);
  if (clock != "real" && clock != "virtual")
    r.fail(*card->get("clock"), "card.clock",
           "must be \"real\" or \"virtual\"");
  config.virtualClock = clock == "virtual";
  config.speed = r.number(*card, "speed", config.speed);
  if (!(config.speed >= kMinSpeed && config.speed <= kMaxSpeed))
    r.fail(*card->get("speed"), "card.speed",
           "must be a number from 0.000001 to 1000000");
  // Like every path in the file, a relative journal path is taken from the
  // file's folder, so that it does not depend on where a program starts.
  config.journalFile = r.text(*card, "journal", "", false);
  if (!config.journalFile.empty())
    config.journalFile =
        (std::filesystem::path(r.file()).parent_path() / config.journalFile)
            .string();
  if (card->contains("memory_journal"))
    config.memoryJournal = static_cast<size_t>(
        r.integer(*card, "memory_journal", 0, 0, kMaxMemoryJournal));
  if (!r.integer(*card, "builtin_devices", 1, 0, 1))
    config.devices.clear();
  if (!r.integer(*card, "builtin_types", 1, 0, 1))
    config.types.clear();
}

void readTypes(const Reader &r, const toml::table &root, Config &config) {
  config.typeIndex = indexOf(config.types);
  r.eachTable(root, "type", [&](const toml::table &t) {
    DeviceTypeConfig type{r.text(t, "name", "", true),
                          r.text(t, "kind", "multifunction", false), t};
    if (type.name.empty() || type.name.size() > kMaxTypeNameBytes)
      r.fail(t, "type.name", "must hold 1 to 256 bytes");
    if (type.kind != "multifunction" && type.kind != "counter")
      r.fail(t, "type.kind", "must be \"multifunction\" or \"counter\"");
    // Checked here, where the parsed entries still know their lines.
    TypeCatalogue::check(t);
    addOrReplace(config.types, config.typeIndex, std::move(type));
  });
}

// Records where each key of a device's table was written, for the messages
// of the device's parts, which only see a copy of the table.
void collectLines(const toml::node &node, const std::string &path,
                  std::map<std::string, int64_t> &lines) {
  if (!path.empty())
    lines[path] = lineOf(node);
  const std::string prefix = path.empty() ? path : path + ".";
  if (const toml::table *table = node.as_table()) {
    for (const auto &[key, value] : *table)
      collectLines(value, prefix + std::string(key.str()), lines);
  } else if (const toml::array *array = node.as_array()) {
    for (size_t i = 0; i < array->size(); ++i)
      collectLines(*array->get(i), prefix + std::to_string(i), lines);
  }
}

void readDevices(const Reader &r, const toml::table &root, Config &config) {
  config.deviceIndex = indexOf(config.devices);
  r.eachTable(root, "device", [&](const toml::table &t) {
    // The keys the device model's parts read: the input signal of a
    // multifunction device, the counters' settings of a counter device.
    r.onlyKeys(t, "device",
               {"name", "type", "input", "counter_rates", "gate_period_ms",
                "irq_queue", "record", "dio"});
    DeviceConfig device{r.text(t, "name", "", true),
                        r.text(t, "type", "", true),
                        t,
                        lineOf(t),
                        r.file(),
                        {}};
    collectLines(t, "", device.keyLines);
    if (!isValidDeviceName(device.name))
      r.fail(*t.get("name"), "device.name", kDeviceNameRule);
    addOrReplace(config.devices, config.deviceIndex, std::move(device));
  });
  for (const DeviceConfig &device : config.devices) {
    if (config.type(device.type))
      continue;
    // A built-in device loses its type only through builtin_types = 0 in
    // this file: that line is the one to change, not one of the built-in
    // configuration, which the user cannot see.
    if (device.file.empty()) {
      if (const toml::node *off = root["card"]["builtin_types"].node())
        r.fail(*off, "card.builtin_types",
               "removes the type \"" + device.type +
                   "\" of the built-in device \"" + device.name +
                   "\"; set builtin_devices = 0 as well");
    }
    throw ConfigError(device.file, device.line, "device.type",
                      "unknown device type \"" + device.type + "\"");
  }
}

// The out-values an override can replace: the numeric out-parameters of
// each operation, named as in morvik_vez01.h (texts are not overridden).
const std::map<std::string_view, std::vector<std::string_view>> &
overridableOuts() {
  static const std::map<std::string_view, std::vector<std::string_view>> outs =
      {
          {"Mv_Init_Driver", {"outHandle"}},
          {"Mv_Driver_Version", {"outVersion"}},
          {"Mv_Get_Number_Of_Devices", {"outCount"}},
          {"Mv_Get_Number_Of_Types", {"outCount"}},
          {"Mv_Get_Info_DeviceType", {"outValue", "outFlags"}},
          {"Mv_Set_Buffer_Data", {"outAccepted"}},
          {"Mv_Get_Generating_Status", {"outValue"}},
          {"Mv_Get_Buffer_Status", {"outValue"}},
          {"Mv_Get_Buffer_Data", {"outCount"}},
          {"Mv_Get_State_Buffer_Data_Input", {"outState"}},
          {"Mv_Get_SingleAcquisition", {"outValue"}},
          {"Mv_Get_Counter", {"outValue"}},
          {"Mv_Get_Counter_Status", {"outStatus"}},
          {"Mv_Config_IRQTimer", {"reserved"}},
          {"Mv_Wait_For_IRQ", {"outStatus", "outFlag"}},
      };
  return outs;
}

// An override naming an out-value its operation does not have would never
// fire; "*" takes any out-value some operation has.
void checkOverrideOut(const Reader &r, const toml::table &t,
                      const OverrideRule &rule) {
  std::set<std::string_view> names;
  for (const auto &[operation, outs] : overridableOuts()) {
    if (rule.operation == "*" || rule.operation == operation)
      names.insert(outs.begin(), outs.end());
  }
  if (names.count(rule.out))
    return;
  std::string known;
  for (std::string_view name : names)
    known += (known.empty() ? "" : ", ") + std::string(name);
  r.fail(*t.get("out"), "override.out",
         "\"" + rule.out + "\" is not an out-value of " + rule.operation +
             (known.empty() ? std::string(" (it has none)")
                            : " (it has: " + known + ")"));
}

void readScript(const Reader &r, const toml::table &root, Config &config) {
  r.eachTable(root, "fault", [&](const toml::table &t) {
    r.onlyKeys(t, "fault", {"operation", "call", "code"});
    FaultRule rule{
        r.operation(t, "fault"),
        static_cast<uint32_t>(r.integer(t, "call", 0, 0, UINT32_MAX)),
        static_cast<int32_t>(r.integer(t, "code", 26, INT32_MIN, INT32_MAX))};
    // Code 0 would report success for a call that did nothing, leaving its
    // out-values unset.
    if (rule.code == 0)
      r.fail(*t.get("code"), "fault.code",
             "must not be 0: a fault rule makes the call fail");
    config.faults.push_back(std::move(rule));
  });
  r.eachTable(root, "override", [&](const toml::table &t) {
    r.onlyKeys(t, "override", {"operation", "call", "out", "value"});
    OverrideRule rule{
        r.operation(t, "override"),
        static_cast<uint32_t>(r.integer(t, "call", 0, 0, UINT32_MAX)),
        r.text(t, "out", "", true), int64_t{0}};
    checkOverrideOut(r, t, rule);
    const toml::node *value = t.get("value");
    if (!value)
      r.fail(t, "override.value", "missing");
    if (value->is_integer())
      rule.value = value->as_integer()->get();
    else if (value->is_floating_point() &&
             std::isfinite(value->as_floating_point()->get()))
      rule.value = value->as_floating_point()->get();
    else if (value->is_floating_point())
      r.fail(*value, "override.value", "must be a finite number");
    else
      r.fail(*value, "override.value", "must be a number");
    config.overrides.push_back(std::move(rule));
  });
}

} // namespace

ConfigError::ConfigError(const std::string &file, int64_t line,
                         const std::string &key, const std::string &message)
    : std::runtime_error(describe(file, line, key, message)) {}

int64_t DeviceConfig::lineOf(const std::string &key) const {
  for (std::string path = key; !path.empty();) {
    const auto it = keyLines.find(path);
    if (it != keyLines.end() && it->second > 0)
      return it->second;
    const size_t dot = path.rfind('.');
    path.resize(dot == std::string::npos ? 0 : dot);
  }
  return line;
}

const DeviceTypeConfig *Config::type(const std::string &name) const {
  return find(types, typeIndex, name);
}

const DeviceConfig *Config::device(const std::string &name) const {
  return find(devices, deviceIndex, name);
}

const toml::table *Config::section(std::string_view name) const {
  return root[name].as_table();
}

namespace {

// Reads one document on top of `config`: its devices, types and rules are
// added to (or replace by name) the ones already there.
Config parseInto(Config config, std::string_view text,
                 const std::string &file) {
  try {
    config.root = toml::parse(text, file);
  } catch (const toml::parse_error &error) {
    throw ConfigError(file, static_cast<int64_t>(error.source().begin.line), "",
                      std::string(error.description()));
  }
  Reader reader(file);
  config.file = file;
  readCard(reader, config.root, config);
  readTypes(reader, config.root, config);
  readDevices(reader, config.root, config);
  readScript(reader, config.root, config);
  config.catalogue = std::make_shared<const TypeCatalogue>(config.types);
  return config;
}

} // namespace

Config builtinConfig() {
  // Every configuration file is read on top of the built-in one, and a
  // program that edits the file reads it again after each change: the
  // built-in text is parsed once and copied after that, which costs a
  // fraction of parsing it.
  static const Config builtin = parseInto(Config{}, kBuiltinToml, "");
  return builtin;
}

Config parseConfig(std::string_view text, const std::string &file) {
  return parseInto(builtinConfig(), text, file);
}

Config loadConfigFile(const std::string &path) {
  const FileText file = readRegularFile(path, kMaxConfigBytes);
  if (!file.error.empty())
    throw ConfigError(path, 0, "", file.error);
  return parseConfig(file.text, path);
}

} // namespace simcard
