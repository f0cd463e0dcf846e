#include "Call.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Schema.h"

namespace simcard {

namespace {

// An out-value that an override may replace is one the schema lists for the
// operation: the file and the scripting interface refuse any other, so an
// unlisted one here would be an out-value no rule could reach.
const char *listedOut([[maybe_unused]] const char *operation,
                      const char *name) {
  assert(std::ranges::count(schema::outValues(operation), name) == 1);
  return name;
}

// Gives the shortest text that reads back as the same double, whatever the locale. to_chars writes
// no terminator, so result.ptr marks the end.
std::string formatDouble(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Reads at most max bytes, so a buffer without a terminator is not overrun; text must not be null.
// Line breaks become spaces, which keeps the value on one line.
std::string quoted(const char *text, size_t max) {
  std::string value(text, strnlen(text, max));
  std::string result = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\')
      result += '\\';
    result += (c == '\n' || c == '\r') ? ' ' : c;
  }
  return result + "\"";
}

} // namespace

Call &Call::number(const char *name, const double *value) {
  if (journalled_)
    entry_.args.emplace_back(name, value ? formatDouble(*value) : "null");
  return *this;
}

Call &Call::text(const char *name, const char *value) {
  if (journalled_)
    entry_.args.emplace_back(name, value ? quoted(value, 256) : "null");
  return *this;
}

Call &Call::address(const char *name, const void *value) {
  if (journalled_)
    entry_.args.emplace_back(name, value ? "@" : "null");
  return *this;
}

Call &Call::out(const char *name, int32_t *value) {
  if (collectOuts_)
    outs_.push_back({listedOut(operation_, name), OutKind::Int32, value, 0});
  return *this;
}

Call &Call::out(const char *name, uint32_t *value) {
  if (collectOuts_)
    outs_.push_back({listedOut(operation_, name), OutKind::UInt32, value, 0});
  return *this;
}

Call &Call::out(const char *name, double *value) {
  if (collectOuts_)
    outs_.push_back({listedOut(operation_, name), OutKind::Double, value, 0});
  return *this;
}

Call &Call::outText(const char *name, char *buffer, size_t size) {
  if (collectOuts_)
    outs_.push_back({name, OutKind::Text, buffer, size});
  return *this;
}

void Call::applyOverrides() {
  // Rules run in the order given, so when two name the same out-value the later one stands.
  for (const OverrideRule &rule :
       Card::instance().script().overridesFor(operation_)) {
    for (const Out &out : outs_) {
      if (out.name != rule.out || !out.pointer || out.kind == OutKind::Text)
        continue;
      entry_.overridden.push_back(out.name);
      const double asDouble =
          std::visit([](auto v) { return static_cast<double>(v); }, rule.value);
      // Fractions are cut toward zero, 2.7 to 2. The 32-bit cases below keep the low 32 bits, so
      // 4294967295 reaches an Int32 as -1.
      const int64_t asInt = std::visit(
          [](auto v) -> int64_t {
            if constexpr (std::is_floating_point_v<decltype(v)>) {
              // Out of range or NaN would make the conversion undefined.
              if (!(v > -9.2e18 && v < 9.2e18))
                return v > 0 ? INT64_MAX : v < 0 ? INT64_MIN : 0;
            }
            return static_cast<int64_t>(v);
          },
          rule.value);
      switch (out.kind) {
      case OutKind::Int32:
        *static_cast<int32_t *>(out.pointer) = static_cast<int32_t>(asInt);
        break;
      case OutKind::UInt32:
        *static_cast<uint32_t *>(out.pointer) = static_cast<uint32_t>(asInt);
        break;
      case OutKind::Double:
        *static_cast<double *>(out.pointer) = asDouble;
        break;
      case OutKind::Text:
        break;
      }
    }
  }
}

std::string Call::outValue(const Out &out) const {
  if (!out.pointer)
    return "null";
  switch (out.kind) {
  case OutKind::Int32:
    return std::to_string(*static_cast<const int32_t *>(out.pointer));
  case OutKind::UInt32:
    return std::to_string(*static_cast<const uint32_t *>(out.pointer));
  case OutKind::Double:
    return formatDouble(*static_cast<const double *>(out.pointer));
  case OutKind::Text:
    return quoted(static_cast<const char *>(out.pointer), out.size);
  }
  return {};
}

int32_t Call::finish(int32_t code) noexcept {
  try {
    if (collectOuts_)
      applyOverrides();
    if (!journalled_)
      return code;
    Card &card = Card::instance();
    entry_.operation = operation_;
    entry_.result = code;
    entry_.simTimeNs = card.clock().now();
    // Out-values are only meaningful after success; a failed call records
    // just its code.
    if (code == MV_OK) {
      entry_.outs.reserve(outs_.size());
      for (const Out &out : outs_)
        entry_.outs.emplace_back(out.name, outValue(out));
    }
    card.journal().record(std::move(entry_));
  } catch (...) {
    // The journal is best effort; the caller still gets the code.
  }
  return code;
}

} // namespace simcard
