// The simulated card as a whole: configuration, clock, journal, script and
// the registry of open devices. One per process.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Clock.h"
#include "Config.h"
#include "Device.h"
#include "Journal.h"
#include "Publisher.h"
#include "Script.h"

namespace simcard {

// The configuration file the card reads: the one named by
// MORVIK_VEZ01_CONFIG, else the user's file (userConfigFilePath()) when it
// exists; empty when the built-in configuration applies.
std::string configFilePath();
// $XDG_CONFIG_HOME/morvik_vez01/simcard.toml (~/.config when unset).
std::string userConfigFilePath();

class CardInstance;

class Card {
public:
  // The card of this process. A child process made by fork() gets a card of
  // its own at its first call: no device open, the configuration read
  // again; the parent's card, its devices and its files stay the parent's.
  static Card &instance();
  ~Card();

  // Whether the card has ended: the process exits (exit() or a return from
  // main() has destroyed the library's static objects down to the card's).
  // The card itself is never freed, so that a thread still inside a call
  // finds it; every call from then on answers MV_ERR_DEVICE_CLOSED without
  // touching it.
  static bool ended();

  Clock &clock() { return clock_; }
  Journal &journal() { return journal_; }
  Script &script() { return script_; }
  Publisher &publisher() { return publisher_; }

  // The configuration in force; null when the configuration file was
  // rejected (configError() then says why).
  std::shared_ptr<const Config> config() const;
  std::string configError() const;

  // A device's settings were refused (the part that reads them calls this):
  // prints the reason on standard error and keeps it for the code-24 text,
  // since a user who started a program from the desktop sees no terminal.
  void settingsRefused(const std::string &reason);
  // The last reason given to settingsRefused since the last reset.
  std::string settingsError() const;

  // Opens a registered device by name and writes its handle. A device can
  // be open under one handle at a time. At most MV_NAME_SIZE bytes of the
  // name are read. MV_ERR_DEVICE_REMOVED while the name is unplugged.
  int32_t open(const char *name, int32_t *handle);
  // Closes a handle; MV_ERR_DEVICE_REMOVED (the handle released all the
  // same) when its device had been unplugged.
  int32_t close(int32_t handle);

  // Unplugging: the registered device `name` goes away as a card pulled
  // out of its socket. Its open device stops (Device::remove()) and every
  // call on its handle answers MV_ERR_DEVICE_REMOVED until the handle is
  // closed; opening the name answers that too until replug(). The handle
  // no longer holds the name: after replug() a new open works while the
  // old handle is still not closed. Both answer MV_ERR_UNKNOWN_DEVICE for a
  // name that is not registered, MV_OK otherwise (also when nothing
  // changes). A reset plugs every device in again.
  int32_t unplug(const std::string &name);
  int32_t replug(const std::string &name);
  bool isUnplugged(const std::string &name) const;
  std::vector<std::string> unpluggedNames() const;
  // The open device of a handle; null for unknown or closed handles.
  std::shared_ptr<Device> device(int32_t handle) const;
  // How many devices are open now.
  size_t openCount() const;

  // Closes every device, clears journal and script, and loads the given
  // configuration (TOML text; the built-in one when empty, configFilePath()
  // when not given). `file` names the text in error messages, and relative
  // paths in it are taken from its folder. Returns the configuration error.
  std::string reset(const std::optional<std::string> &configText,
                    const std::string &file = "config");

private:
  friend class CardInstance;
  Card();
  // The end at the process's exit: closes every device (which ends the
  // waits of other threads, with code 20) and stops the card's threads,
  // waiting for a thread inside a data callback at most kEndWait: a thread
  // that is gone (an interpreter that exits ends the threads that call into
  // it) or a callback that never returns cannot keep the process from
  // ending.
  void end();
  static constexpr std::chrono::seconds kEndWait{2};
  void closeAll();
  void apply(std::shared_ptr<const Config> config);
  void openJournalFile(const std::string &configured,
                       const std::string &configLine);

  mutable std::mutex mutex_;
  Clock clock_;
  Journal journal_;
  Script script_;
  std::shared_ptr<const Config> config_;
  std::string configError_;
  mutable std::mutex settingsMutex_; // parts report under mutex_ held
  std::string settingsError_;
  std::map<int32_t, std::shared_ptr<Device>> devices_;
  std::set<std::string> unplugged_;
  int32_t nextHandle_ = 1;
  // Last, so that it goes first: it refers to the journal and the devices.
  Publisher publisher_{journal_};
};

} // namespace simcard
