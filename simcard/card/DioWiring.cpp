#include "DioWiring.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "ConverterRange.h"
#include "CsvReader.h"
#include "Schema.h"
#include "SessionReader.h"
#include "VcdReader.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

// A whole number of the text (decimal, or hexadecimal after 0x).
std::optional<uint64_t> wholeNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  uint64_t value = 0;
  // The whole text must be used up, so 12a fails, and a minus sign fails as well because the
  // target is unsigned. A bare 0x is too short for the prefix test and fails at the x.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

[[noreturn]] void fail(const DeviceConfig &device, const toml::node &node,
                       const std::string &key, const std::string &message) {
  const auto line = static_cast<int64_t>(node.source().begin.line);
  throw ConfigError(device.file, line > 0 ? line : device.lineOf(key),
                    "device." + key, message);
}

} // namespace

DioLayout DioLayout::ofType(const DeviceTypeConfig &type) {
  DioLayout layout;
  const std::optional<double> ports = catalogueValue(type, MV_CAT_DIO_PORTS);
  if (!ports)
    return layout;
  const double width = catalogueValue(type, MV_CAT_DIO_WIDTH).value_or(8);
  if (!(*ports >= 0 && *ports <= kMaxPorts && std::floor(*ports) == *ports) ||
      !(width >= 1 && width <= kMaxWidth && std::floor(width) == width))
    throw ConfigError("", 0, "type." + type.name,
                      "parameters 1001 and 1002 must give 0 to 16 digital "
                      "ports of 1 to 32 bits");
  layout.ports = static_cast<int32_t>(*ports);
  layout.width = static_cast<int32_t>(width);
  return layout;
}

DioWire DioWire::fromFile(const std::string &name, const std::string &path) {
  const std::string extension = captureExtension(path);
  DioWire wire;
  wire.kind = Kind::File;
  wire.path = name;
  if (extension == ".vcd")
    wire.trace = std::make_shared<const LogicTrace>(VcdReader::logic(path));
  else if (extension == ".sr")
    wire.trace = std::make_shared<const LogicTrace>(SessionReader::logic(path));
  else if (extension == ".csv")
    wire.trace = std::make_shared<const LogicTrace>(CsvReader::logic(path));
  else
    throw std::runtime_error(path + ": only a .vcd, .sr or .csv capture is "
                                    "played on a digital port");
  return wire;
}

namespace {

// The file's name after "file ", and where it is read.
std::optional<std::pair<std::string, std::string>>
fileNamed(const std::string &text, const std::string &folder) {
  if (text.rfind("file ", 0) != 0)
    return std::nullopt;
  std::string name = text.substr(5);
  name.erase(0, name.find_first_not_of(" \t"));
  name.erase(name.find_last_not_of(" \t") + 1);
  if (name.empty())
    return std::nullopt;
  const std::filesystem::path path(name);
  if (path.is_absolute() || folder.empty())
    return std::make_pair(name, name);
  return std::make_pair(name, (std::filesystem::path(folder) / path).string());
}

} // namespace

std::optional<DioWire> DioWire::parse(const std::string &text,
                                      const DioLayout &layout,
                                      const std::string &folder) {
  if (const auto file = fileNamed(text, folder)) {
    try {
      return fromFile(file->first, file->second);
    } catch (const std::runtime_error &) {
      return std::nullopt;
    }
  }
  std::istringstream in(text);
  std::string word, argument, rest;
  if (!(in >> word >> argument) || (in >> rest))
    return std::nullopt;
  DioWire wire;
  if (word == "count") {
    double rate = 0;
    const auto [end, error] = std::from_chars(
        argument.data(), argument.data() + argument.size(), rate);
    if (error != std::errc() || end != argument.data() + argument.size() ||
        !(rate >= 0 && rate <= kMaxCountRate))
      return std::nullopt;
    wire.kind = Kind::Count;
    wire.rate = rate;
    return wire;
  }
  const std::optional<uint64_t> number = wholeNumber(argument);
  if (!number)
    return std::nullopt;
  if (word == "port" && *number < static_cast<uint64_t>(layout.ports)) {
    wire.kind = Kind::Port;
    wire.port = static_cast<int32_t>(*number);
    return wire;
  }
  if (word == "constant" && *number <= layout.mask()) {
    wire.kind = Kind::Constant;
    wire.value = static_cast<uint32_t>(*number);
    return wire;
  }
  return std::nullopt;
}

std::string DioWire::text() const {
  switch (kind) {
  case Kind::Port:
    return "port " + std::to_string(port);
  case Kind::Count: {
    std::ostringstream out;
    out << "count " << rate;
    return out.str();
  }
  case Kind::File:
    return "file " + path;
  case Kind::Constant:
    break;
  }
  return "constant " + std::to_string(value);
}

uint32_t
DioWire::read(SimTime t, const DioLayout &layout,
              const std::vector<std::optional<uint32_t>> &driven) const {
  switch (kind) {
  case Kind::Port:
    return driven[port].value_or(0);
  case Kind::Count: {
    const double steps = std::floor(
        rate * (static_cast<double>(t) / static_cast<double>(kNanosPerSecond)));
    return static_cast<uint32_t>(std::fmod(steps, 4294967296.0)) &
           layout.mask();
  }
  case Kind::File:
    return trace->at(static_cast<uint64_t>(std::max<SimTime>(t, 0))) &
           layout.mask();
  case Kind::Constant:
    break;
  }
  return value;
}

DioWire DioWire::defaultFor(int32_t port, const DioLayout &layout) {
  DioWire wire;
  // Flipping the lowest bit pairs 0 with 1 and 2 with 3. With three ports, port 2 has no partner
  // and keeps the default DioWire.
  const int32_t partner = port ^ 1;
  if (partner < layout.ports) {
    wire.kind = Kind::Port;
    wire.port = partner;
  }
  return wire;
}

std::vector<DioWire> DioWire::ofDevice(const DeviceConfig &device,
                                       const DioLayout &layout) {
  std::vector<DioWire> wiring;
  for (int32_t port = 0; port < layout.ports; ++port)
    wiring.push_back(defaultFor(port, layout));
  const toml::node *node = device.settings.get("dio");
  if (!node)
    return wiring;
  const toml::table *table = node->as_table();
  if (!table)
    fail(device, *node, "dio",
         "must be a table of port numbers, e.g. dio = { 1 = \"port 0\" }");
  for (const auto &[key, value] : *table) {
    const std::string name(key.str());
    // First what any type allows, then what this type's ports allow.
    const schema::Judgement judgement =
        schema::judge(schema::key("device.dio.N"), &value);
    if (!judgement.accepted())
      fail(device, value, "dio." + name, judgement.reason);
    const std::optional<uint64_t> port = wholeNumber(name);
    if (!port || *port >= static_cast<uint64_t>(layout.ports))
      fail(device, value, "dio." + name,
           "the device's type has " + std::to_string(layout.ports) +
               " digital ports, numbered from 0");
    const std::optional<std::string> text = value.value<std::string>();
    const std::string folder =
        device.file.empty()
            ? std::string()
            : std::filesystem::path(device.file).parent_path().string();
    if (const auto file = text ? fileNamed(*text, folder) : std::nullopt) {
      try {
        wiring[*port] = fromFile(file->first, file->second);
      } catch (const std::runtime_error &e) {
        fail(device, value, "dio." + name, e.what());
      }
      continue;
    }
    const std::optional<DioWire> wire =
        text ? parse(*text, layout) : std::nullopt;
    if (!wire)
      fail(device, value, "dio." + name,
           "must be \"port N\", \"constant V\" (0 to " +
               std::to_string(layout.mask()) +
               "), \"count R\" (steps per second) or \"file NAME\" (a "
               ".vcd, .sr or .csv capture)");
    wiring[*port] = *wire;
  }
  return wiring;
}

} // namespace simcard
