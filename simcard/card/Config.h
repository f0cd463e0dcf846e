// The card's configuration: the built-in defaults, optionally extended or
// replaced by a TOML file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <toml++/toml.h>

#include "ConfigLimits.h"

namespace simcard {

class TypeCatalogue;

// A configuration error, naming the file, the line and the key.
class ConfigError : public std::runtime_error {
public:
  ConfigError(const std::string &file, int64_t line, const std::string &key,
              const std::string &message);
};

struct DeviceTypeConfig {
  std::string name;
  std::string kind;     // "multifunction" or "counter"
  toml::table settings; // the whole [[type]] table, for the type catalogue
};

struct DeviceConfig {
  std::string name;
  std::string type;
  toml::table settings; // the whole [[device]] table, for the device model
  int64_t line = 0;     // where it was defined, for error messages
  std::string file;
  // The line of every key of `settings`, nested keys joined by dots
  // ("input.path", "counter_rates.2"): copied toml nodes forget theirs.
  std::map<std::string, int64_t> keyLines;

  // The line of a key; when it is not written, of the nearest key that
  // holds it ("input" for "input.path"), else of the table.
  int64_t lineOf(const std::string &key) const;
};

// Makes the k-th call (1-based; 0 = every call) of an operation, or of any
// operation for "*", fail with a code.
struct FaultRule {
  std::string operation;
  uint32_t call = 0;
  int32_t code = 0;
};

// Replaces an out-value of an operation after it ran.
struct OverrideRule {
  std::string operation;
  uint32_t call = 0;
  std::string out;
  std::variant<int64_t, double> value;
};

// A configuration file is a short text; a larger one is refused rather than
// read into memory.
inline constexpr size_t kMaxConfigBytes = 16 * 1024 * 1024;

struct Config {
  std::string file; // empty for the built-in configuration
  bool virtualClock = false;
  double speed = 1.0;
  std::string journalFile;
  // Entries kept in memory (0: none); unset when the file does not say, so
  // that a scripted reset keeps its own journal unless told otherwise.
  std::optional<size_t> memoryJournal;
  std::vector<DeviceTypeConfig> types;
  // Where each name lies in `types` and `devices`, so that finding a device
  // among thousands is not a walk along the list; kept by the reader.
  std::unordered_map<std::string, size_t> typeIndex;
  std::unordered_map<std::string, size_t> deviceIndex;
  // The parameters of `types`, checked and indexed for the information
  // operations.
  std::shared_ptr<const TypeCatalogue> catalogue;
  std::vector<DeviceConfig> devices;
  std::vector<FaultRule> faults;
  std::vector<OverrideRule> overrides;
  toml::table root; // the whole document, for sections of the device model

  // The type or device of a name; null when there is none.
  const DeviceTypeConfig *type(const std::string &name) const;
  const DeviceConfig *device(const std::string &name) const;

  // Finds a top-level table such as [input]; null when absent.
  const toml::table *section(std::string_view name) const;
};

// The configuration with no file: the two example devices.
Config builtinConfig();
// Parses TOML text; `file` names it in error messages. Throws ConfigError.
Config parseConfig(std::string_view text, const std::string &file);
// Reads and parses a file. Throws ConfigError.
Config loadConfigFile(const std::string &path);

} // namespace simcard
