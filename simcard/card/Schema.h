// The card's one description of what its configuration may say: every key
// of the file with its form, the device kinds that have it, its range, its
// default and its help, and every operation's out-values. The file's
// reader, the scripting interface and, through the exported C interface,
// the administration tools all ask it, so that a value gets one verdict
// whichever way it comes in.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <toml++/toml.h>

namespace simcard::schema {

// The form a key's value takes in the file (numbered as MV_SIM_FORM_*).
enum class Form : int32_t {
  Table = 1, // a table, or an array of tables such as [[device]]
  Text,      // a text in quotes
  Choice,    // one of the texts of `choices`
  Number,    // a number (whole or not) from min to max
  Whole,     // a whole number from min to max
  Flag,      // true or false
  Path,      // a file name, relative to the configuration file's folder
  Numbers,   // a list of at most maxItems numbers, each from min to max
  Wire,      // a digital input's wire: "port N", "constant V", "count R"
  Operation, // an operation's name, or "*" for any
  OutValue,  // an out-value of the rule's operation
};

// The device kinds a device key applies to (MV_SIM_KIND_*).
inline constexpr int32_t kMultifunction = 1;
inline constexpr int32_t kCounter = 2;
inline constexpr int32_t kAnyDevice = kMultifunction | kCounter;

struct Key {
  const char *name; // "card.speed", "device.input.amplitude", "device.dio.N"
  Form form;
  int32_t kinds;           // device keys: kMultifunction, kCounter or both
  bool required;           // the table is refused without it
  double min, max;         // Number, Whole and each item of Numbers
  int32_t maxItems;        // Numbers
  const char *choices;     // Choice: the texts, separated by "|"
  const char *fallback;    // the value in force when the key is not written,
                           // as the file writes it; "" when there is none
  const char *help;        // one sentence, Czech as the tools show it
  bool errorCode = false;  // Whole: a code of the card's error table other
                           // than 0, min to max (a fault's code)
  const char *item = "";   // Numbers: what each item is ("rate")
  bool printable = false;  // Text: UTF-8 without control characters
  bool nonZero = false;    // Whole: 0 is refused as well
  bool wholeItems = false; // Numbers: each item a whole number
};

// How a value is judged (numbered as MV_SIM_VALUE_*).
enum class Verdict : int32_t {
  Accepted = 0,
  UnknownKey = 1, // no key of that name
  WrongForm = 2,  // a value of another form (a text for a number)
  OutOfRange = 3, // the right form, outside the range or the choices
  Missing = 4,    // a required key that is not written
};

struct Judgement {
  Verdict verdict = Verdict::Accepted;
  std::string reason; // as the configuration's error messages say it
  bool accepted() const { return verdict == Verdict::Accepted; }
};

// Every key, in the order the file's sections come.
std::span<const Key> keys();
// The key of that name; a port number stands for N ("device.dio.3" is
// "device.dio.N"), an input channel's table is "device.input.N" and its
// keys are the device-wide input's ("device.input.2.kind" is
// "device.input.kind"). Null for an unknown name.
const Key *find(std::string_view name);
// The card's own keys, by a name that must exist.
const Key &key(std::string_view name);

// The verdict on a key's value; null for a key that is not written.
Judgement judge(const Key &key, const toml::node *value);
// The verdict on a value written as TOML ("0.5", "\"sine\"", "[1, 2]");
// null for a key that is not written.
Judgement judgeText(std::string_view name, const char *tomlValue);
// What a value of the key must be, as `judge` says it ("must be a number
// from 0.000001 to 1000000").
std::string rule(const Key &key);
// The same for a person reading the tools' Czech ("číslo od 0.000001 do
// 1000000").
std::string ruleCzech(const Key &key);
// A bound as people write it: 1000000, not 1e+06.
std::string boundText(double bound);

// ---- Operations -----------------------------------------------------------

// Whether `name` is an exported operation.
bool isOperation(std::string_view name);
// The numeric out-values of an operation, named as in morvik_vez01.h: the
// ones an override may replace. Empty for an unknown operation.
std::span<const std::string_view> outValues(std::string_view operation);
// The verdict on an override's out-value: one its operation has ("*": one
// some operation has).
Judgement judgeOut(std::string_view operation, std::string_view out);

} // namespace simcard::schema
