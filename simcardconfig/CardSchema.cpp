#include "CardSchema.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "ValueText.h"

namespace {

// A TOML basic string of a text: quotes and backslashes escaped, control
// characters as \uXXXX, so that any typed text is a string of the file.
std::string quoted(const std::string &text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A typed number as the file writes it; the typed text itself when it is
// not one, for the card to judge.
std::string numberValue(const std::string &typed) {
  if (const auto whole = valuetext::parseWhole(typed))
    return std::to_string(*whole);
  if (const auto number = valuetext::parseNumber(typed)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", *number);
    std::string written = text;
    // TOML wants a digit after the point and writes exponents plainly.
    if (written.find_first_of(".en") == std::string::npos)
      written += ".0";
    return written;
  }
  return typed;
}

// "port  3" as the card reads it: its words, one blank apart.
std::string words(const std::string &typed) {
  std::istringstream in(typed);
  std::string joined;
  for (std::string word; in >> word;)
    joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

void insertNumber(toml::table &table, const std::string &leaf,
                  const toml::node &node) {
  const double value = *node.value<double>();
  if (std::floor(value) == value && std::fabs(value) < 9e15)
    table.insert_or_assign(leaf, static_cast<int64_t>(value));
  else
    table.insert_or_assign(leaf, value);
}

} // namespace

std::optional<MvSimKey> CardSchema::find(const std::string &name) {
  MvSimKey key{};
  if (mvSimFindKey(name.c_str(), &key) != MV_OK)
    return std::nullopt;
  return key;
}

MvSimKey CardSchema::key(const std::string &name) {
  const std::optional<MvSimKey> found = find(name);
  if (!found)
    throw std::logic_error("the card's library has no key " + name);
  return *found;
}

std::vector<MvSimKey> CardSchema::keys() {
  std::vector<MvSimKey> list;
  MvSimKey key{};
  for (int32_t i = 0; mvSimKeyEntry(i, &key) == MV_OK; ++i)
    list.push_back(key);
  return list;
}

std::string CardSchema::fileValue(const MvSimKey &key,
                                  const std::string &typed) {
  switch (key.form) {
  case MV_SIM_FORM_NUMBER:
  case MV_SIM_FORM_WHOLE:
    return numberValue(typed);
  case MV_SIM_FORM_FLAG:
    return typed == "1" ? "true" : typed == "0" ? "false" : typed;
  case MV_SIM_FORM_NUMBERS: {
    std::string list;
    std::istringstream in(typed);
    for (std::string item; std::getline(in, item, ',');)
      list += (list.empty() ? "" : ", ") + numberValue(item);
    return "[" + list + "]";
  }
  case MV_SIM_FORM_WIRE:
    return quoted(words(typed));
  default:
    return quoted(typed);
  }
}

int32_t CardSchema::verdict(const MvSimKey &key, const std::string &typed) {
  return mvSimCheckValue(key.name, fileValue(key, typed).c_str(), nullptr, 0);
}

std::string CardSchema::problem(const std::string &shownKey,
                                const MvSimKey &key, const std::string &typed) {
  if (verdict(key, typed) == MV_SIM_VALUE_ACCEPTED)
    return {};
  return shownKey + ": hodnota „" + typed + "“ neplatí: očekává se " +
         key.ruleCzech + ".";
}

void CardSchema::assign(toml::table &table, const std::string &leaf,
                        const MvSimKey &key, const std::string &typed) {
  toml::table parsed = toml::parse("v = " + fileValue(key, typed));
  toml::node &node = *parsed.get("v");
  if (key.form == MV_SIM_FORM_NUMBER) {
    insertNumber(table, leaf, node);
  } else if (key.form == MV_SIM_FORM_NUMBERS) {
    toml::array array;
    for (const toml::node &item : *node.as_array()) {
      toml::table one;
      insertNumber(one, "v", item);
      array.push_back(*one.get("v"));
    }
    table.insert_or_assign(leaf, std::move(array));
  } else {
    table.insert_or_assign(leaf, std::move(node));
  }
}

std::vector<double> CardSchema::fallbackNumbers(const MvSimKey &key) {
  std::vector<double> numbers;
  const toml::table parsed = toml::parse(std::string("v = ") + key.fallback);
  if (const toml::array *array = parsed["v"].as_array()) {
    for (const toml::node &item : *array)
      numbers.push_back(item.value<double>().value_or(0));
  }
  return numbers;
}

std::string CardSchema::boundText(double bound) {
  if (std::floor(bound) == bound && std::fabs(bound) < 1e18)
    return std::to_string(static_cast<int64_t>(bound));
  return valuetext::numberText(bound);
}
