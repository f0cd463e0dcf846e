// The administration command of the simulated card: lists device types and
// registered devices, registers and removes device names, shows and sets
// the simulated signals and rates, and checks a configuration file, always
// through the card's own library and on the file that library reads.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "CardLibrary.h"
#include "CommandTable.h"
#include "ConfigFile.h"
#include "ConfigTransaction.h"

class AdminCommand {
public:
  // `arguments` without the program's name.
  AdminCommand(std::vector<std::string> arguments, std::ostream &out,
               std::ostream &err);

  // Runs the command; returns the exit status (see ExitStatus).
  int run();

private:
  using Handler = void (AdminCommand::*)();
  static Handler handler(const CommandTable::Command &command);

  void parseOptions();
  void execute();

  void showPath();
  void listTypes();
  void listDevices();
  void addDevice();
  void removeDevice();
  void showDevice();
  void setDevice();
  void speed();
  void check();
  void unplug();
  void replug();
  void requestPlug(bool plugIn);
  void help();
  size_t loadReportingErrors(const std::string &text, const std::string &path);
  size_t reportEachError(std::string &rest, const std::string &path,
                         size_t errors);

  // Loads the configuration into the library, which must accept it.
  void loadForReading();
  // The same for a change: locks the file and returns the document to
  // change (see ConfigTransaction).
  toml::table loadForWriting();
  // Commits the change begun by loadForWriting().
  void save(const toml::table &document,
            const std::function<void()> &verify = {});
  void noteRewritten(ConfigTransaction::Written written);

  std::vector<std::string> arguments_;
  std::ostream &out_;
  std::ostream &err_;
  std::optional<std::string> configOption_;
  std::string commandName_;
  std::vector<std::string> operands_;
  bool helpWanted_ = false;
  bool versionWanted_ = false;
  CardLibrary library_;
  std::optional<ConfigFile> file_;
  std::optional<ConfigTransaction> change_;
  std::string originalText_; // of a file read without a change
  int status_ = 0;
};
