#include "NumberText.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

QChar decimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? QChar('.') : point.front();
}

QString unsignedDecimalText(uint32_t value) { return QString::number(value); }

QString generalNumberText(double value) {
  return generalNumberText(value, decimalSeparator());
}

QString generalNumberText(double value, QChar separator) {
  if (std::isnan(value))
    return QStringLiteral("NAN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (value == 0)
    return QStringLiteral("0"); // also for -0

  // The general format with precision 15 applies exactly the rule above: 15
  // significant digits, scientific notation when the rounded exponent is
  // below -4 or at least 15, trailing zeros removed. to_chars ignores the C
  // locale, so the separator is always '.' here.
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::general, 15);
  std::string text(buffer, end.ptr);

  std::string mantissa = text;
  std::string exponent;
  if (const auto e = text.find('e'); e != std::string::npos) {
    mantissa = text.substr(0, e);
    const int power = std::atoi(text.c_str() + e + 1);
    exponent = "E" + std::to_string(power);
  }
  QString result = QString::fromLatin1(mantissa.c_str()) +
                   QString::fromLatin1(exponent.c_str());
  result.replace(QLatin1Char('.'), separator);
  return result;
}

} // namespace platform
