// The registered device names of a configuration, changed within one
// ConfigTransaction: the same checks and refusals for every front end
// (the administration command and the administration window).
#pragma once

#include <functional>
#include <string>
#include <unordered_set>

#include <toml++/toml.h>

#include "CardLibrary.h"
#include "ConfigTransaction.h"

class DeviceRegistry {
public:
  // `change` must be open on the file; `library` holds what it read.
  DeviceRegistry(CardLibrary &library, ConfigTransaction &change)
      : library_(library), change_(change) {}

  // Registers `name` for `type`. False when it is registered for that type
  // already: nothing is written. Throws CommandError: a name the library's
  // rule refuses (ExitStatus::Usage), an unknown type, a name registered
  // for another type, or a change the library would refuse.
  bool add(const std::string &name, const std::string &type);
  // Takes a registered name out; a built-in name by switching the built-in
  // names off and writing the others out. True in that case.
  bool remove(const std::string &name);
  // Gives a registered device another name, its settings kept (a built-in
  // device has none: it is taken out and the name added).
  void rename(const std::string &name, const std::string &newName);
  // Registers a device for another type; settings that belong to its old
  // kind of device go when the kind changes.
  void changeType(const std::string &name, const std::string &type);

  // How the last change was written.
  ConfigTransaction::Written written() const { return written_; }

  // The registered device of this name; fails when there is none.
  static CardLibrary::Device registered(const CardLibrary &library,
                                        const std::string &name);
  // The device's last [[device]] table, the one in force; null for a
  // device that only the built-in configuration registers.
  static toml::table *deviceTable(toml::table &document,
                                  const std::string &name);
  // The names of the [[device]] tables, to ask of many devices at once.
  static std::unordered_set<std::string>
  namesInFile(const toml::table &document);
  // The table of a registered device, added (its name and type) when only
  // the built-in configuration registers it, to take its settings.
  static toml::table &settingsTable(toml::table &document,
                                    const CardLibrary::Device &device);
  // The [card] table, added when the file has none.
  static toml::table &cardTable(toml::table &document);
  // "multifunkční" or "čítačové", as the device lists say.
  static std::string kindText(const std::string &kind);
  static std::string inQuotes(const std::string &text);

  // Refuses (CommandError, ExitStatus::Usage) a device or type name the
  // library's rules refuse, before anything is read.
  static void checkNames(const std::string &name, const std::string &type);
  // Why a device name is refused, in the words of checkNames: the bounds
  // are the card's schema's ("Název zařízení musí mít 1 až 255 bajtů ...").
  static std::string deviceNameRule();

private:
  // Refuses a name that is registered already.
  void checkNewName(const std::string &name) const;
  void checkType(const std::string &type) const;
  void commit(const toml::table &document, const std::function<void()> &verify);

  CardLibrary &library_;
  ConfigTransaction &change_;
  ConfigTransaction::Written written_ = ConfigTransaction::Written::Edited;
};
