#include "Config.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "DeviceName.h"
#include "DioWiring.h"
#include "RegularFile.h"
#include "Schema.h"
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

// The message of a catalogue's layout error, without its "<built-in>: key: "
// head: the type's own line goes in front of it instead.
std::string layoutProblem(const ConfigError &error) {
  const std::string text = error.what();
  const size_t colon = text.rfind(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

// Reads the fields of one file while remembering where it came from.
class Reader {
public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  [[noreturn]] void fail(const toml::node &node, const std::string &key,
                         const std::string &message) const {
    throw ConfigError(file_, lineOf(node), key, message);
  }

  // The value of `section.key`, judged by the schema; null when the key is
  // not written (and not required).
  const toml::node *checked(const toml::table &table,
                            const std::string &section,
                            const std::string &key) const {
    const std::string name = section + "." + key;
    const toml::node *node = table.get(key);
    const schema::Judgement judgement = schema::judge(schema::key(name), node);
    if (!judgement.accepted())
      fail(node ? *node : table, name, judgement.reason);
    return node;
  }

  std::string text(const toml::table &table, const std::string &section,
                   const std::string &key) const {
    const toml::node *node = checked(table, section, key);
    return node ? std::string(node->as_string()->get())
                : schema::key(section + "." + key).fallback;
  }

  int64_t integer(const toml::table &table, const std::string &section,
                  const std::string &key) const {
    const toml::node *node = checked(table, section, key);
    return node ? node->as_integer()->get()
                : std::stoll(schema::key(section + "." + key).fallback);
  }

  double number(const toml::table &table, const std::string &section,
                const std::string &key, double fallback) const {
    const toml::node *node = checked(table, section, key);
    return node ? *node->value<double>() : fallback;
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

  // A misspelt key would otherwise be ignored without a word: the keys of
  // `section` are the schema's ("" for the file's top level).
  void onlyKeys(const toml::table &table, const std::string &section) const {
    for (const auto &[key, node] : table) {
      const std::string name = section.empty()
                                   ? std::string(key.str())
                                   : section + "." + std::string(key.str());
      if (key.str().find('.') != std::string_view::npos || !schema::find(name))
        fail(node, name, "unknown key");
    }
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
  r.onlyKeys(root, "");
  const toml::node *section = root.get("card");
  if (!section)
    return;
  const toml::table *card = section->as_table();
  if (!card)
    r.fail(*section, "card", "must be written as a [card] table");
  r.onlyKeys(*card, "card");
  config.virtualClock = r.text(*card, "card", "clock") == "virtual";
  config.speed = r.number(*card, "card", "speed", config.speed);
  // Like every path in the file, a relative journal path is taken from the
  // file's folder, so that it does not depend on where a program starts.
  config.journalFile = r.text(*card, "card", "journal");
  if (!config.journalFile.empty())
    config.journalFile =
        (std::filesystem::path(r.file()).parent_path() / config.journalFile)
            .string();
  if (card->contains("memory_journal"))
    config.memoryJournal =
        static_cast<size_t>(r.integer(*card, "card", "memory_journal"));
  if (!r.integer(*card, "card", "builtin_devices"))
    config.devices.clear();
  if (!r.integer(*card, "card", "builtin_types"))
    config.types.clear();
}

void readTypes(const Reader &r, const toml::table &root, Config &config) {
  config.typeIndex = indexOf(config.types);
  r.eachTable(root, "type", [&](const toml::table &t) {
    DeviceTypeConfig type{r.text(t, "type", "name"), r.text(t, "type", "kind"),
                          t};
    // Checked here, where the parsed entries still know their lines: the
    // catalogue, and the digital ports it gives, which every device of the
    // type would otherwise find wrong only when it opens.
    TypeCatalogue::check(t);
    try {
      DioLayout::ofType(type);
    } catch (const ConfigError &error) {
      r.fail(t, "type", layoutProblem(error));
    }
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
  // Room for every table at once: growing the list moves each device read
  // so far, several times over for thousands of them.
  if (const toml::array *tables = root["device"].as_array()) {
    config.devices.reserve(config.devices.size() + tables->size());
    config.deviceIndex.reserve(config.devices.size() + tables->size());
  }
  r.eachTable(root, "device", [&](const toml::table &t) {
    // The keys the device model's parts read: the input signal of a
    // multifunction device, the counters' settings of a counter device.
    r.onlyKeys(t, "device");
    DeviceConfig device{r.text(t, "device", "name"),
                        r.text(t, "device", "type"),
                        t,
                        lineOf(t),
                        r.file(),
                        {}};
    collectLines(t, "", device.keyLines);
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

void readScript(const Reader &r, const toml::table &root, Config &config) {
  r.eachTable(root, "fault", [&](const toml::table &t) {
    r.onlyKeys(t, "fault");
    config.faults.push_back(
        {r.text(t, "fault", "operation"),
         static_cast<uint32_t>(r.integer(t, "fault", "call")),
         static_cast<int32_t>(r.integer(t, "fault", "code"))});
  });
  r.eachTable(root, "override", [&](const toml::table &t) {
    r.onlyKeys(t, "override");
    const std::string operation = r.text(t, "override", "operation");
    // An override naming an out-value its operation does not have would
    // never fire; the operation's own list says best which it has.
    if (const toml::node *out = t.get("out"); out && out->is_string()) {
      const schema::Judgement judgement =
          schema::judgeOut(operation, out->as_string()->get());
      if (!judgement.accepted())
        r.fail(*out, "override.out", judgement.reason);
    }
    OverrideRule rule{operation,
                      static_cast<uint32_t>(r.integer(t, "override", "call")),
                      r.text(t, "override", "out"), int64_t{0}};
    const toml::node *value = r.checked(t, "override", "value");
    if (value->is_integer())
      rule.value = value->as_integer()->get();
    else
      rule.value = *value->value<double>();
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
