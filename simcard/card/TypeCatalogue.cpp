/*
 * Turns the `parameter` and `name_only` arrays of a parsed [[type]] table into entries found by
 * number, and answers value and name queries from them. Both arrays go through the same steps:
 * unknown keys are refused, each known key is judged by the schema, and the entry is filed under
 * its number. The first bad entry throws ConfigError. Checking a table runs the full build and
 * drops the result, so it refuses what the constructor would refuse. Queries rely on that work and
 * do not test their arguments again.
 */
#include "TypeCatalogue.h"

#include <algorithm>
#include <cstdint>

#include "Config.h"
#include "Schema.h"

namespace simcard {

namespace {

// Which array of a [[type]] table an entry comes from; its keys are the
// schema's "type.parameter.*" or "type.name_only.*", looked up once: a dense
// catalogue has a hundred thousand entries.
struct EntryKind {
  // For "parameter" the prefix is "type.parameter.", so the schema key "type.parameter.number" is
  // kept as "number". The names and pointers kept here refer into schema::keys(), which must
  // therefore stay in place for the rest of the program.
  explicit EntryKind(const char *key) : key(key) {
    const std::string prefix = std::string("type.") + key + ".";
    for (const schema::Key &k : schema::keys()) {
      const std::string_view name(k.name);
      if (name.starts_with(prefix))
        keys.emplace_back(name.substr(prefix.size()), &k);
    }
  }
  // The schema's key of a leaf ("number"); null for one it does not have.
  const schema::Key *find(std::string_view leaf) const {
    for (const auto &[name, k] : keys) {
      if (name == leaf)
        return k;
    }
    return nullptr;
  }

  const char *key; // "parameter" or "name_only"
  std::vector<std::pair<std::string_view, const schema::Key *>> keys;
};

// Built on the first call and then shared, so the walk over the schema happens once for each kind.
const EntryKind &parameterKind() {
  static const EntryKind kind("parameter");
  return kind;
}
const EntryKind &nameOnlyKind() {
  static const EntryKind kind("name_only");
  return kind;
}

// "number" of the parameter kind becomes "type.parameter.number"; an empty key gives
// "type.parameter", for faults that belong to the whole entry.
std::string keyName(const EntryKind &kind, std::string_view key) {
  std::string name = std::string("type.") + kind.key;
  if (!key.empty())
    name += "." + std::string(key);
  return name;
}

// Reports a bad entry with the file and line it came from.
[[noreturn]] void fail(const toml::node &node, const EntryKind &kind,
                       std::string_view key, const std::string &message) {
  const toml::source_region &source = node.source();
  const std::string file = source.path ? *source.path : std::string();
  throw ConfigError(file, static_cast<int64_t>(source.begin.line),
                    keyName(kind, key), message);
}

// An entry's key as the card's schema judges it; null when not written.
const toml::node *checked(const toml::table &table, const EntryKind &kind,
                          std::string_view key) {
  // A key that is not written reaches the judge as null, so the schema decides whether it may be
  // missing. As a missing key has no line of its own, the error then points at the table. `key`
  // must be one the schema has for this kind, because the result of find is dereferenced.
  const toml::node *node = table.get(key);
  const schema::Judgement judgement = schema::judge(*kind.find(key), node);
  if (!judgement.accepted())
    fail(node ? *node : table, kind, key, judgement.reason);
  return node;
}

std::string readText(const toml::table &table, const EntryKind &kind,
                     std::string_view key) {
  const toml::node *node = checked(table, kind, key);
  if (!node)
    return {};
  // The cast relies on the schema having accepted only a string here.
  std::string text(node->as_string()->get());
  // The information operations hand texts out as C strings.
  if (text.find('\0') != std::string::npos)
    fail(*node, kind, key, "must not contain a NUL character");
  return text;
}

// There is no null test: this relies on the schema refusing an entry without a number. The schema
// must also keep it within 0..kLastNumber, since parse uses it directly as an index.
int32_t readNumber(const toml::table &table, const EntryKind &kind) {
  return static_cast<int32_t>(
      checked(table, kind, "number")->as_integer()->get());
}

// The readers ask only for keys they know, so without this pass a misspelt key would be ignored
// silently.
void checkKeys(const toml::table &table, const EntryKind &kind) {
  for (const auto &[key, node] : table) {
    if (!kind.find(key.str()))
      fail(node, kind, key.str(), "unknown key");
  }
}

// The flags a value query answers: bit 0 when there is a number, bit 1 when
// there is a text, unless the entry gives its own (any non-zero value).
int32_t readFlags(const toml::table &table, bool hasValue, bool hasText) {
  const toml::node *node = checked(table, parameterKind(), "flags");
  if (node)
    return static_cast<int32_t>(node->as_integer()->get());
  // A value alone gives 1, a text alone 2, both 3. Neither is refused, because query takes flags 0
  // to mean that the number has no value to give.
  const int32_t flags = (hasValue ? 1 : 0) | (hasText ? 2 : 0);
  if (flags == 0)
    fail(table, parameterKind(), "",
         "needs a value, a text or flags (a number that only has a name "
         "belongs in [[type.name_only]])");
  return flags;
}

// Each table of an array such as `parameter`, written as [[type.parameter]]
// tables or as an array of inline tables.
template <class F>
void eachEntry(const toml::table &type, const EntryKind &kind, F f) {
  // A missing array is no error: the type then simply has no entries of this kind.
  const toml::node *node = type.get(kind.key);
  if (!node)
    return;
  const toml::array *array = node->as_array();
  if (!array)
    fail(*node, kind, "",
         "must be written as [[type." + std::string(kind.key) + "]] tables");
  for (const toml::node &element : *array) {
    if (!element.is_table())
      fail(element, kind, "",
           "must be written as [[type." + std::string(kind.key) + "]] tables");
    f(*element.as_table());
  }
}

} // namespace

TypeCatalogue::Type TypeCatalogue::parse(const std::string &name,
                                         const toml::table &table) {
  // One slot for each number 0..10000, so a lookup is a single index however many entries there
  // are.
  Type type{name, {}, std::vector<uint32_t>(kLastNumber + 1, 0)};
  auto add = [&](const toml::table &t, const EntryKind &kind, int32_t number,
                 Entry entry) {
    // Both kinds share the slots, so a number given once as a parameter and once as name_only is
    // refused as well.
    if (type.slots[number] != 0)
      fail(*t.get("number"), kind, "number",
           "parameter " + std::to_string(number) +
               " is given twice for type \"" + type.name + "\"");
    type.entries.push_back(std::move(entry));
    // Taken after the push, so it is the entry's index + 1: the first entry, with number 7, sets
    // slots[7] to 1 and lives in entries[0]. That leaves 0 free to mean "none".
    type.slots[number] = static_cast<uint32_t>(type.entries.size());
  };
  const EntryKind &parameter = parameterKind();
  eachEntry(table, parameter, [&](const toml::table &t) {
    checkKeys(t, parameter);
    const int32_t number = readNumber(t, parameter);
    Entry entry{readText(t, parameter, "name"), readText(t, parameter, "text"),
                0, 0};
    // Presence decides the flag, not the content: a written value of 0 still sets bit 0. An
    // integer such as 5 is read as 5.0.
    const toml::node *value = checked(t, parameter, "value");
    if (value)
      entry.value = *value->value<double>();
    entry.flags = readFlags(t, value != nullptr, t.contains("text"));
    add(t, parameter, number, std::move(entry));
  });
  const EntryKind &nameOnly = nameOnlyKind();
  eachEntry(table, nameOnly, [&](const toml::table &t) {
    checkKeys(t, nameOnly);
    const int32_t number = readNumber(t, nameOnly);
    // With flags 0 the entry answers only the name query.
    add(t, nameOnly, number, Entry{readText(t, nameOnly, "name"), {}, 0, 0});
  });
  return type;
}

void TypeCatalogue::check(const toml::table &type) { parse({}, type); }

std::optional<double> TypeCatalogue::valueIn(const toml::table &type,
                                             int32_t number) {
  std::optional<double> found;
  // Reads the table without the schema's judgement. If a number came twice the last one would
  // count, but parse refuses such a table.
  eachEntry(type, parameterKind(), [&](const toml::table &t) {
    if (t["number"].value<int64_t>() == number)
      found = t["value"].value<double>();
  });
  return found;
}

TypeCatalogue::TypeCatalogue(const std::vector<DeviceTypeConfig> &types) {
  types_.reserve(types.size());
  for (const DeviceTypeConfig &config : types) {
    // The index is the size before the push, so it matches the type's place in types_. emplace
    // keeps an existing name, so of two types with one name find returns the first.
    byName_.emplace(config.name, static_cast<int32_t>(types_.size()));
    types_.push_back(parse(config.name, config.settings));
  }
}

const std::string *TypeCatalogue::name(int32_t index) const {
  // The pointer handed out stays valid as long as the catalogue, as types_ is filled only in the
  // constructor.
  if (index < 0 || index >= count())
    return nullptr;
  return &types_[static_cast<size_t>(index)].name;
}

int32_t TypeCatalogue::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? -1 : it->second;
}

const TypeCatalogue::Entry *TypeCatalogue::entry(const Type &type,
                                                 int32_t number) const {
  // Not range-checked: `number` must be 0..kLastNumber.
  const uint32_t slot = type.slots[static_cast<size_t>(number)];
  return slot == 0 ? nullptr : &type.entries[slot - 1];
}

TypeCatalogue::Answer TypeCatalogue::query(int32_t index,
                                           int32_t number) const {
  const Type &type = types_[static_cast<size_t>(index)];
  // 10007 asks for the name of parameter 7, while 10000 itself still asks for a value. The caller
  // must pass an index below count() and a number of 1..20000.
  if (number > kNameOffset) {
    const Entry *named = entry(type, number - kNameOffset);
    if (!named)
      return {};
    // A name travels in the text field, yet its flags are 1.
    return {0, named->name, 1};
  }
  const Entry *defined = entry(type, number);
  // A number that only has a name answers a value query just like one nobody defined.
  if (!defined || defined->flags == 0)
    return {};
  return {defined->value, defined->text, defined->flags};
}

} // namespace simcard
