/*
 * Adds, removes, renames and retypes the [[device]] tables of a parsed TOML document and has the
 * transaction write the result. An operation takes a copy of the document from change_, checks
 * names and types against library_, edits the copy and passes it to commit() with a check that
 * runs once the library has loaded the new text and before the file is replaced. library_ holds
 * whatever was loaded last, so anything to be compared with the old state must be copied from it
 * before the next load. A device without a table of its own is renamed or retyped by a removal
 * followed by an addition.
 */
#include "DeviceRegistry.h"

#include <map>

#include "CardSchema.h"
#include "CommandError.h"
#include "ValueText.h"

namespace {

// For refusals that depend on the configuration or the library; a malformed name throws
// ExitStatus::Usage from checkName() instead.
[[noreturn]] void fail(const std::string &message) {
  throw CommandError(ExitStatus::Failed, message);
}

// A name the library would take and a program could pass: one the card's
// schema accepts, as UTF-8 without control characters.
bool isValidName(const MvSimKey &key, const std::string &name) {
  return CardSchema::verdict(key, name) == MV_SIM_VALUE_ACCEPTED &&
         valuetext::isValidUtf8(name) && !valuetext::hasControlCharacters(name);
}

std::string nameRule(const std::string &what, const MvSimKey &schema) {
  return what + " musí mít " + CardSchema::boundText(schema.min) + " až " +
         CardSchema::boundText(schema.max) +
         " bajtů textu v UTF-8 bez řídicích znaků.";
}

void checkName(const std::string &what, const std::string &key,
               const std::string &name) {
  const MvSimKey schema = CardSchema::key(key);
  if (!isValidName(schema, name))
    throw CommandError(ExitStatus::Usage, nameRule(what, schema));
}

using Names = std::multimap<std::string, std::string>; // name -> type

// Sorted by name, so two lists compare equal whatever order their names came in. A multimap keeps
// a name that occurs twice, which a map would hide from the checks below.
Names namesOf(const std::vector<CardLibrary::Device> &list) {
  Names names;
  for (const auto &device : list)
    names.emplace(device.name, device.type);
  return names;
}

void addTable(toml::table &document, toml::table table) {
  if (!document.contains("device"))
    document.insert("device", toml::array{});
  document["device"].as_array()->push_back(std::move(table));
}

// Keys of a [[device]] table that only one kind of device reads.
constexpr const char *kMultifunctionKeys[] = {"input", "record"};
constexpr const char *kCounterKeys[] = {"counter_rates", "gate_period_ms",
                                        "irq_queue"};

} // namespace

std::string DeviceRegistry::inQuotes(const std::string &text) {
  return "„" + text + "“";
}

std::string DeviceRegistry::kindText(const std::string &kind) {
  if (kind == "multifunction")
    return "multifunkční";
  if (kind == "counter")
    return "čítačové";
  // A kind without a Czech word here is shown under the library's own name for it.
  return kind;
}

toml::table &DeviceRegistry::settingsTable(toml::table &document,
                                           const CardLibrary::Device &device) {
  if (!deviceTable(document, device.name)) {
    if (!document.contains("device"))
      document.insert("device", toml::array{});
    document["device"].as_array()->push_back(
        toml::table{{"name", device.name}, {"type", device.type}});
  }
  // Looked up again because the caller needs the table inside the document, not the temporary that
  // was handed to push_back.
  return *deviceTable(document, device.name);
}

toml::table &DeviceRegistry::cardTable(toml::table &document) {
  if (!document.contains("card"))
    document.insert("card", toml::table{});
  toml::table *card = document["card"].as_table();
  if (!card)
    fail("V souboru je card = ..., ne tabulka [card]; opravte jej ručně.");
  return *card;
}

toml::table *DeviceRegistry::deviceTable(toml::table &document,
                                         const std::string &name) {
  toml::table *found = nullptr;
  if (toml::array *devices = document["device"].as_array()) {
    for (toml::node &entry : *devices) {
      toml::table *table = entry.as_table();
      // The loop goes on after a match, so the last table of a name wins. A table without a text
      // name yields an empty optional, which equals no string, and is passed over.
      if (table && (*table)["name"].value<std::string>() == name)
        found = table;
    }
  }
  return found;
}

std::unordered_set<std::string>
DeviceRegistry::namesInFile(const toml::table &document) {
  std::unordered_set<std::string> names;
  if (const toml::array *devices = document["device"].as_array()) {
    for (const toml::node &entry : *devices) {
      if (const toml::table *table = entry.as_table()) {
        if (const auto name = (*table)["name"].value<std::string>())
          names.insert(*name);
      }
    }
  }
  return names;
}

CardLibrary::Device DeviceRegistry::registered(const CardLibrary &library,
                                               const std::string &name) {
  const CardLibrary::Device device = library.device(name);
  // The library answers an unknown name with a device whose own name is empty.
  if (device.name.empty())
    fail("Zařízení " + inQuotes(name) +
         " není zaregistrováno (seznam vypíše simcardadmin devices).");
  return device;
}

void DeviceRegistry::checkNames(const std::string &name,
                                const std::string &type) {
  // Device names follow the library's own rule, so that no front end
  // writes a name that the library refuses when it loads the file.
  checkName("Název zařízení", "device.name", name);
  checkName("Název typu zařízení", "type.name", type);
}

std::string DeviceRegistry::deviceNameRule() {
  return nameRule("Název zařízení", CardSchema::key("device.name"));
}

void DeviceRegistry::checkType(const std::string &type) const {
  std::string known;
  bool found = false;
  for (const auto &t : library_.types()) {
    // No early exit on a match: the loop also collects the names for the refusal, where types A
    // and B read "A, B".
    found = found || t.name == type;
    known += (known.empty() ? "" : ", ") + t.name;
  }
  if (!found)
    fail("Typ zařízení " + inQuotes(type) +
         " neexistuje. Známé typy: " + known + ".");
}

void DeviceRegistry::checkNewName(const std::string &name) const {
  const auto existing = library_.device(name);
  if (!existing.name.empty())
    fail("Zařízení " + inQuotes(name) + " je už zaregistrováno pro typ " +
         existing.type + ". Nejprve je odeberte: simcardadmin remove " + name);
}

void DeviceRegistry::commit(const toml::table &document,
                            const std::function<void()> &verify) {
  // Assigned only when the transaction returns; a commit that throws leaves the previous value.
  written_ = change_.commit(document, verify);
}

bool DeviceRegistry::add(const std::string &name, const std::string &type) {
  checkNames(name, type);
  toml::table document = change_.document();
  checkType(type);
  // Has to come before checkNewName(), which refuses a registered name whatever its type.
  // Repeating the same addition is thus reported as false, while the same name with another type
  // is an error.
  if (library_.device(name).type == type)
    return false;
  checkNewName(name);
  addTable(document, toml::table{{"name", name}, {"type", type}});
  commit(document, [&] {
    if (library_.device(name).type != type)
      fail("Zařízení " + inQuotes(name) + " se nepodařilo zaregistrovat.");
  });
  return true;
}

bool DeviceRegistry::remove(const std::string &name) {
  toml::table document = change_.document();
  // Called for its refusal of an unknown name; the returned device is not needed.
  registered(library_, name);
  // Copied now, because the trial load further down replaces what the library holds.
  const auto before = library_.devices();
  if (toml::array *devices = document["device"].as_array()) {
    // Runs backwards so that erasing an entry does not shift those still to be visited.
    for (size_t i = devices->size(); i-- > 0;) {
      const toml::table *table = devices->get(i)->as_table();
      if (table && (*table)["name"].value<std::string>() == name)
        devices->erase(devices->begin() + static_cast<ptrdiff_t>(i));
    }
    if (devices->empty())
      document.erase("device");
  }
  // A trial load of the document without the device's tables: if the library still knows the name
  // afterwards, the built-in configuration registers it and deleting tables is not enough.
  library_.load(ConfigFile::text(document), change_.path());
  const bool builtin = !library_.device(name).name.empty();
  if (builtin) {
    // The built-in names go as a whole; the others stay, written out, in
    // their order and ahead of the file's own.
    cardTable(document).insert_or_assign("builtin_devices", 0);
    if (!document.contains("device"))
      document.insert("device", toml::array{});
    toml::array &devices = *document["device"].as_array();
    size_t position = 0;
    // position advances only on an insertion. With built-in A, B and C and the file's own X,
    // removing B puts A at 0 and C at 1, and X moves to 2; X already has a table and is not
    // written twice.
    for (const auto &device : before) {
      if (device.name != name && !deviceTable(document, device.name))
        devices.insert(
            devices.begin() + static_cast<ptrdiff_t>(position++),
            toml::table{{"name", device.name}, {"type", device.type}});
    }
  }
  commit(document, [&] {
    Names expected = namesOf(before);
    // Erasing by key drops each entry of that name, as the loop over the tables did.
    expected.erase(name);
    if (expected != namesOf(library_.devices()))
      fail("Zařízení " + inQuotes(name) + " se nepodařilo odebrat.");
  });
  return builtin;
}

void DeviceRegistry::rename(const std::string &name,
                            const std::string &newName) {
  const auto device = registered(library_, name);
  checkNames(newName, device.type);
  if (newName == name)
    return;
  checkNewName(newName);
  toml::table document = change_.document();
  toml::table *table = deviceTable(document, name);
  if (!table) {
    // Two commits, each replacing the file: add() starts from the text that remove() has just
    // written. The new name was checked above so that a refusal comes before the old name is gone.
    remove(name);
    add(newName, device.type);
    return;
  }
  table->insert_or_assign("name", newName);
  // Taken before commit() loads the new text; inside the callback the library already lists the
  // new name.
  const Names before = namesOf(library_.devices());
  commit(document, [&] {
    Names expected = before;
    expected.erase(name);
    expected.emplace(newName, device.type);
    if (expected != namesOf(library_.devices()))
      fail("Zařízení " + inQuotes(name) + " se nepodařilo přejmenovat.");
  });
}

void DeviceRegistry::changeType(const std::string &name,
                                const std::string &type) {
  const auto device = registered(library_, name);
  checkNames(name, type);
  checkType(type);
  if (device.type == type)
    return;
  toml::table document = change_.document();
  toml::table *table = deviceTable(document, name);
  if (!table) {
    // The type was checked above, before the removal is written; add() then registers the name
    // anew from the updated text.
    remove(name);
    add(name, type);
    return;
  }
  table->insert_or_assign("type", type);
  // Keys the new kind of device does not read would make the library
  // refuse the file: the new kind is asked of the library first.
  library_.load(ConfigFile::text(document), change_.path());
  const std::string kind = library_.device(name).kind;
  if (kind != device.kind) {
    // Generic because the two key lists are arrays of different lengths and so of different types.
    // Erasing a key that the table lacks does nothing.
    const auto drop = [&](const auto &keys) {
      for (const char *key : keys)
        table->erase(key);
    };
    kind == "counter" ? drop(kMultifunctionKeys) : drop(kCounterKeys);
  }
  commit(document, [&] {
    if (library_.device(name).type != type)
      fail("Typ zařízení " + inQuotes(name) + " se nepodařilo změnit.");
  });
}
