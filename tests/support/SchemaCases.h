// The cases of the cross-door test, made from the card's schema as the
// exported C interface hands it out: for every key a valid value, values
// out of its range, of the wrong form and (for a required key) none, each
// with the configuration file that writes it. Every door must reach the
// verdict the schema gives.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cfloat>
#include <cmath>

#include "morvik_vez01_sim.h"

namespace schemacases {

struct Case {
  QString key;     // the schema's name ("device.input.amplitude")
  QString row;     // the case's name in the test's table
  QString value;   // as the file writes it; null: not written
  bool accepted;   // the schema's verdict
  int32_t verdict; // MV_SIM_VALUE_*
};

inline QString bound(double value) { return QString::number(value, 'g', 17); }

inline MvSimKey keyOf(const QString &name) {
  MvSimKey key{};
  mvSimFindKey(name.toUtf8().constData(), &key);
  return key;
}

inline QVector<MvSimKey> allKeys() {
  QVector<MvSimKey> keys;
  MvSimKey key{};
  for (int32_t i = 0; mvSimKeyEntry(i, &key) == MV_OK; ++i)
    keys << key;
  return keys;
}

// A valid value of a key, as the file writes it; `folder` holds the files a
// path may name.
inline QString validValue(const MvSimKey &key, const QDir &folder) {
  const QString name = key.name;
  switch (key.form) {
  case MV_SIM_FORM_TABLE:
    return {};
  case MV_SIM_FORM_TEXT:
    return name == "device.type" ? "\"MV-MF01\"" : "\"X1\"";
  case MV_SIM_FORM_CHOICE:
    return "\"" + QString(key.choices).split('|').first() + "\"";
  case MV_SIM_FORM_NUMBER:
    return bound(key.max == DBL_MAX ? 7.5 : key.max);
  case MV_SIM_FORM_WHOLE:
    return name == "card.builtin_types" || name == "card.builtin_devices"
               ? "1"
               : bound(key.min == 0 && key.max > 1e18 ? 5 : key.max);
  case MV_SIM_FORM_FLAG:
    return "true";
  case MV_SIM_FORM_PATH:
    // The digital ports record into a value change dump only.
    return "\"" +
           folder.filePath(name == "device.input.path"   ? "signal.txt"
                           : name == "device.record.dio" ? name + ".vcd"
                                                         : name + ".wav") +
           "\"";
  case MV_SIM_FORM_NUMBERS:
    return "[0, " + bound(key.max) + "]";
  case MV_SIM_FORM_WIRE:
    return "\"constant 5\"";
  case MV_SIM_FORM_OPERATION:
    return "\"Mv_Get_DI\"";
  case MV_SIM_FORM_OUT_VALUE:
    return "\"outValue\"";
  }
  return {};
}

// Values of the right form that the key's range or choices refuse.
inline QStringList outOfRange(const MvSimKey &key) {
  switch (key.form) {
  case MV_SIM_FORM_TEXT: {
    QStringList values;
    if (key.min > 0)
      values << "\"\"";
    if (key.max > 0)
      values << "\"" + QString(int(key.max) + 1, 'n') + "\"";
    return values;
  }
  case MV_SIM_FORM_CHOICE:
    return {"\"nosuch\""};
  case MV_SIM_FORM_NUMBER:
    if (key.max == DBL_MAX)
      return {"nan", "inf", "-inf"};
    return {bound(key.max * 10),
            bound(key.min == 0  ? -1
                  : key.min > 0 ? key.min / 10
                                : key.min * 10),
            "nan"};
  case MV_SIM_FORM_WHOLE:
    if (key.max > 1e18)
      return {bound(key.min - 1)};
    if (QString(key.name) == "fault.code")
      return {"0", "-1", bound(key.max + 1), "1000", bound(INT32_MIN)};
    return {bound(key.max + 1), bound(key.min - 1)};
  case MV_SIM_FORM_PATH:
    return {"\"a\\u0001b\""};
  case MV_SIM_FORM_NUMBERS:
    return {"[" + bound(key.min - 1) + "]", "[" + bound(key.max * 2) + "]",
            "[" + QString("1, ").repeated(key.maxItems) + "1]"};
  case MV_SIM_FORM_WIRE:
    return {"\"port " + bound(key.max + 1) + "\"", "\"constant 4294967296\"",
            "\"count -1\""};
  case MV_SIM_FORM_OPERATION:
    return {"\"Mv_No_Such\""};
  case MV_SIM_FORM_OUT_VALUE:
    return {"\"status\""};
  default:
    return {};
  }
}

// A value of another form.
inline QString wrongForm(const MvSimKey &key) {
  switch (key.form) {
  case MV_SIM_FORM_NUMBER:
  case MV_SIM_FORM_NUMBERS:
    return "\"5\"";
  case MV_SIM_FORM_WHOLE:
    return "1.5";
  case MV_SIM_FORM_WIRE:
    return "\"wire 1\"";
  default:
    return "5";
  }
}

// Every case of every key.
inline QVector<Case> cases(const QDir &folder) {
  QVector<Case> list;
  for (const MvSimKey &key : allKeys()) {
    const QString name = key.name;
    if (key.form != MV_SIM_FORM_TABLE)
      list << Case{name, name + " valid", validValue(key, folder), true,
                   MV_SIM_VALUE_ACCEPTED};
    for (const QString &value : outOfRange(key))
      list << Case{name, name + " out of range " + value, value, false,
                   MV_SIM_VALUE_OUT_OF_RANGE};
    list << Case{name, name + " wrong form", wrongForm(key), false,
                 MV_SIM_VALUE_WRONG_FORM};
    if (key.required)
      list << Case{name, name + " missing", QString(), false,
                   MV_SIM_VALUE_MISSING};
  }
  return list;
}

// A configuration file that writes `value` for the key (leaves it out for
// a null value) inside the smallest table that needs it; the other keys
// such a table requires are written valid.
inline QString fileText(const QString &key, const QString &value) {
  const QStringList parts = key.split('.');
  const QString leaf = parts.last();
  const auto line = [&](const QString &name, const QString &fallback) {
    if (name != leaf || parts.size() == 1)
      return name + " = " + fallback + "\n";
    return value.isNull() ? QString() : name + " = " + value + "\n";
  };
  const QString section = parts[0];
  if (parts.size() == 1)
    return section + " = " + value + "\n";
  if (section == "card")
    return "[card]\n" + line(leaf, "");
  if (section == "type" && parts.size() == 3) {
    // An entry of the type's catalogue, with the keys it needs: a number,
    // a name and something to answer.
    const auto entry = [&](const QString &name, const QString &fallback) {
      return name == leaf ? line(leaf, "") : name + " = " + fallback + "\n";
    };
    QString text = "[[type]]\nname = \"T1\"\n[[type." + parts[1] + "]]\n" +
                   entry("number", "1") + entry("name", "\"P\"");
    if (leaf != "number" && leaf != "name")
      text += line(leaf, "");
    if (parts[1] == "parameter" && leaf != "value")
      text += "value = 1\n";
    return text;
  }
  if (section == "type")
    return "[[type]]\n" + line("name", "\"T1\"") +
           (leaf == "name" ? QString() : line(leaf, ""));
  if (section == "fault")
    return "[[fault]]\n" + line("operation", "\"Mv_Get_DI\"") +
           (leaf == "operation" ? QString() : line(leaf, ""));
  if (section == "override") {
    QString text = "[[override]]\n" + line("operation", "\"Mv_Get_DI\"") +
                   line("out", "\"outValue\"") + line("value", "1");
    if (leaf == "call")
      text += line("call", "");
    return text;
  }
  // A device key: on a device of a kind that has it.
  const bool counter = keyOf(key).kinds == MV_SIM_KIND_COUNTER;
  QString text = "[[device]]\n" + line("name", "\"D1\"") +
                 line("type", counter ? "\"MV-CT24\"" : "\"MV-MF01\"");
  if (parts.size() == 2 && leaf != "name" && leaf != "type")
    text += line(leaf, "");
  if (parts.size() == 3) {
    text += "[device." + parts[1] + "]\n";
    if (parts[1] == "input" && (leaf == "path" || leaf == "loop"))
      text += "kind = \"file\"\n";
    if (parts[1] == "input" && leaf == "loop")
      text += "path = \"signal.txt\"\n";
    text += leaf == "N" ? (value.isNull() ? QString() : "0 = " + value + "\n")
                        : line(leaf, "");
  }
  return text;
}

} // namespace schemacases
