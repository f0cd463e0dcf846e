// The card's schema of its configuration keys as the administration tools
// ask it, through the library's C interface (morvik_vez01_sim.h, "Schema"):
// a key's form, range, default and help, and the card's verdict on a value
// as a person types it. The tools know no range or default of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

#include "morvik_vez01_sim.h"

class CardSchema {
public:
  // The key of that schema name ("device.input.amplitude"); empty for a
  // name the file does not have.
  static std::optional<MvSimKey> find(const std::string &name);
  // A key the tools rely on; a missing one is a library of another build.
  static MvSimKey key(const std::string &name);
  static std::vector<MvSimKey> keys();

  // A value as typed (the command line, a field: "0.5", "sine", "1,2,3",
  // "true" or "1") written as the file writes it ("0.5", "\"sine\"",
  // "[1, 2, 3]", "true").
  static std::string fileValue(const MvSimKey &key, const std::string &typed);
  // The card's verdict on a typed value (MV_SIM_VALUE_*).
  static int32_t verdict(const MvSimKey &key, const std::string &typed);
  // "KEY: hodnota „TYPED“ neplatí: očekává se RULE." naming the key as the
  // tool shows it; empty when the card accepts the value.
  static std::string problem(const std::string &shownKey, const MvSimKey &key,
                             const std::string &typed);
  // The typed value as the file's node, for writing it; whole numbers of a
  // number key are written without a decimal point.
  static void assign(toml::table &table, const std::string &leaf,
                     const MvSimKey &key, const std::string &typed);
  // The numbers of a list key's default ("[10, 20, ...]").
  static std::vector<double> fallbackNumbers(const MvSimKey &key);
  // A bound as the card writes it in its rules.
  static std::string boundText(double bound);
};
