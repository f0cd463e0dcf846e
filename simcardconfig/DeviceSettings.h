// The simulated signals and rates of one device, as the administration
// command shows and sets them: keys of the device's [[device]] table in the
// form KEY=VALUE ("input.kind=noise", "counter_rate.3=1000",
// "dio.1=constant 0x5A").
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <toml++/toml.h>

class DeviceSettings {
public:
  // No value: the key is removed and its default applies again.
  using Value = std::variant<std::monostate, double, int64_t, bool, std::string,
                             std::vector<double>>;

  // One checked change of `set`.
  struct Change {
    std::string key;        // as written, e.g. "counter_rate.3"
    std::string deviceKind; // "multifunction", "counter" or empty: any kind
    Value value;
  };

  // One line of `show`.
  struct Line {
    std::string key;
    std::string value;
    bool isDefault = false;
  };

  // Reads KEY=VALUE and checks the value. Throws CommandError (bad usage)
  // for an unknown key or a value of the wrong form or out of range.
  static Change parse(const std::string &argument);
  // Makes the change in the device's table of the file `configFile`.
  static void apply(Change change, toml::table &device,
                    const std::string &configFile);
  // How a file named on the command line (`given`, relative to the current
  // folder as usual) is stored in `configFile`, whose readers take relative
  // names from the file's own folder: relative when it lies in that folder
  // or below, else absolute. Every file-valued key goes through it.
  static std::string storedPath(const std::string &given,
                                const std::string &configFile);
  // Where the device's table writes a key as the command names it
  // ("counter_rate.3" is item 3 of counter_rates, "input.kind" the kind of
  // the input table); null when it does not write it.
  static const toml::node *written(const toml::table &device,
                                   const std::string &key);
  // The settings that apply to a device of `kind`, with the defaults of
  // the keys its table does not set.
  static std::vector<Line> describe(const std::string &kind,
                                    const toml::table &device);
  // The keys and their values, for the command's help.
  static std::string help();
};
