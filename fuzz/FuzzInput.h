// Turns the fuzzer's bytes into what the parsers see: a field text and the
// user's decimal separator. The first byte picks how the rest is read
// (UTF-8 or raw UTF-16 code units, lone surrogates included) and which
// separator is in force.
#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

struct FieldInput {
  QString text;
  QChar separator;
};

inline FieldInput fieldInput(const uint8_t *data, size_t size) {
  // Separators of real locales: point, comma, the Arabic decimal separator
  // and the middle dot.
  static const QChar separators[] = {QChar(u'.'), QChar(u','), QChar(0x066B),
                                     QChar(0x00B7)};
  if (size == 0)
    return {QString(), separators[0]};
  const uint8_t mode = data[0];
  const char *bytes = reinterpret_cast<const char *>(data + 1);
  const qsizetype length = static_cast<qsizetype>(size - 1);
  FieldInput input;
  input.separator = separators[(mode >> 1) & 3];
  if (mode & 1) {
    // Copied, since the bytes need not be aligned for 16-bit units.
    std::u16string units(static_cast<size_t>(length / 2), u'\0');
    std::memcpy(units.data(), bytes, units.size() * sizeof(char16_t));
    input.text = QString::fromUtf16(units.data(), units.size());
  } else
    input.text = QString::fromUtf8(bytes, length);
  return input;
}

// Stops the run with a readable reason; libFuzzer then saves the input.
[[noreturn]] inline void fault(const char *what, const QString &text) {
  std::fprintf(stderr, "FAULT: %s\n  text: \"%s\"\n", what,
               text.toUtf8().constData());
  std::abort();
}

} // namespace fuzz
