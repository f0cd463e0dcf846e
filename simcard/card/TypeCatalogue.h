// The catalogue of device types and their numbered parameters, as the
// information operations present it: numbers 1..10000 ask for a parameter's
// value, the same number + 10000 asks for its name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace simcard {

struct DeviceTypeConfig;

class TypeCatalogue {
public:
  static constexpr int32_t kFirstNumber = 1;
  static constexpr int32_t kLastNumber = 10000;
  static constexpr int32_t kNameOffset = 10000;
  // The longest text the card hands out: it fills the caller's 256-byte
  // buffer exactly and is then written without a terminating NUL.
  static constexpr size_t kMaxText = 256;

  // What one query delivers; `text` refers into the catalogue.
  struct Answer {
    double value = 0;
    std::string_view text;
    int32_t flags = 0;
  };

  // Builds the catalogue of the given types, in their order, from the
  // `parameter` and `name_only` arrays of each [[type]] table. Throws
  // ConfigError for a bad entry.
  explicit TypeCatalogue(const std::vector<DeviceTypeConfig> &types);

  // Checks the parameter tables of one [[type]] table as it was parsed:
  // only the parsed document knows the lines, copies of it do not. Throws
  // ConfigError naming the file, line and key of a bad entry.
  static void check(const toml::table &type);
  // The numeric value a [[type]] table gives parameter `number`; empty when
  // the table does not define it with a value.
  static std::optional<double> valueIn(const toml::table &type, int32_t number);

  int32_t count() const { return static_cast<int32_t>(types_.size()); }
  // The name of the type at a 0-based index; null when out of range.
  const std::string *name(int32_t index) const;
  // The index of a type by name; -1 when unknown.
  int32_t find(std::string_view name) const;
  // Answers a query number 1..20000 for the type at `index`. Numbers nobody
  // defined or named answer flags 0, value 0 and an empty text.
  Answer query(int32_t index, int32_t number) const;

private:
  // A parameter the type defines (flags != 0) or only names (flags 0).
  struct Entry {
    std::string name;
    std::string text;
    double value = 0;
    int32_t flags = 0;
  };
  struct Type {
    std::string name;
    std::vector<Entry> entries;
    // entries index + 1 for each number 0..10000; 0 where there is none.
    std::vector<uint32_t> slots;
  };

  static Type parse(const std::string &name, const toml::table &table);
  const Entry *entry(const Type &type, int32_t number) const;

  std::vector<Type> types_;
  std::map<std::string, int32_t, std::less<>> byName_;
};

} // namespace simcard
