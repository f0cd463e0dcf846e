// The administration command's subcommands as its user sees them: names,
// usage lines, the number of operands each takes and the help texts.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

class CommandTable {
public:
  struct Command {
    const char *name;
    const char *arguments; // as shown in the usage line
    const char *summary;
    const char *details; // null: the keys of `set`
    size_t minOperands;
    size_t maxOperands;
    bool changesFile; // its help tells how a change is written
  };

  static const std::vector<Command> &commands();
  // Null when there is no such command.
  static const Command *find(const std::string &name);

  // "simcardadmin NAME ARGUMENTS", for a wrong number of operands.
  static std::string usage(const Command &command);
  // The whole help: the usage, the list of commands and the options.
  static void printOverview(std::ostream &out);
  static void printCommandHelp(const Command &command, std::ostream &out);
};
