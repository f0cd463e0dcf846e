// Fuzzes the decimal conversion of field texts and the general number text.
// Every answer of parseDouble must agree with a second, independent reading
// (a regular expression for the shape, strtod in the C locale for the
// value), and every general number text must have the documented form and
// read back as the value it shows.
#include <QRegularExpression>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "FuzzInput.h"
#include "NumberParse.h"
#include "NumberText.h"

namespace {

// What the reference reading decided.
struct Expected {
  bool valid = false;
  double value = 0;
  bool underflow = false; // a non-zero text too small for a double
};

QRegularExpression fieldShape(QChar separator) {
  const QString sep = QRegularExpression::escape(QString(separator));
  return QRegularExpression(QRegularExpression::anchoredPattern(
      QStringLiteral("[ \\t]*([+-]?)(?:([iI][nN][fF])|([nN][aA][nN])|"
                     "([0-9]*)(?:%1([0-9]*))?(?:[eE]([+-]?[0-9]+))?)[ \\t]*")
          .arg(sep)));
}

Expected referenceDouble(const QString &text, QChar separator) {
  const QRegularExpressionMatch match = fieldShape(separator).match(text);
  if (!match.hasMatch())
    return {};
  const bool negative = match.captured(1) == QLatin1String("-");
  if (match.capturedLength(2) > 0)
    return {true, negative ? -HUGE_VAL : HUGE_VAL};
  if (match.capturedLength(3) > 0)
    return {true, std::nan("")};
  if (match.capturedLength(4) + match.capturedLength(5) == 0)
    return {};
  std::string plain = (negative ? "-" : "") + match.captured(4).toStdString() +
                      "." + match.captured(5).toStdString();
  if (match.capturedLength(6) > 0)
    plain += "e" + match.captured(6).toStdString();
  errno = 0;
  const double value = std::strtod(plain.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value))
    return {}; // beyond the double range
  return {true, value, errno == ERANGE};
}

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void checkParse(const fuzz::FieldInput &input) {
  const std::optional<double> parsed =
      platform::parseDouble(input.text, input.separator);
  const Expected expected = referenceDouble(input.text, input.separator);
  // Values below the smallest double may be refused or read as the nearest
  // double; both are safe.
  if (!parsed && expected.valid && expected.underflow)
    return;
  if (parsed.has_value() != expected.valid)
    fuzz::fault(parsed ? "accepted a text that is no number"
                       : "refused a valid number",
                input.text);
  if (parsed && !sameDouble(*parsed, expected.value))
    fuzz::fault("wrong value", input.text);
}

// Significant digits of a mantissa: its digits without leading zeros.
int significantDigits(const QString &mantissa) {
  int count = 0;
  bool leading = true;
  for (QChar c : mantissa) {
    if (!c.isDigit())
      continue;
    leading = leading && c == QLatin1Char('0');
    if (!leading)
      ++count;
  }
  return count;
}

// The general number text of `value`: its form, and that it reads back.
void checkText(double value, QChar separator) {
  const QString text = platform::generalNumberText(value, separator);
  if (std::isnan(value) || std::isinf(value)) {
    const QString want = std::isnan(value) ? QStringLiteral("NAN")
                         : value < 0       ? QStringLiteral("-INF")
                                           : QStringLiteral("INF");
    if (text != want)
      fuzz::fault("wrong text for a special value", text);
    return;
  }
  const QString sep = QRegularExpression::escape(QString(separator));
  static QChar shapeSeparator;
  static QRegularExpression plainShape, scientificShape;
  if (shapeSeparator != separator) {
    shapeSeparator = separator;
    plainShape.setPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("-?(0|[1-9][0-9]*)(%1[0-9]*[1-9])?").arg(sep)));
    scientificShape.setPattern(QRegularExpression::anchoredPattern(
        QStringLiteral("-?[1-9](%1[0-9]*[1-9])?E(-?[1-9][0-9]*)").arg(sep)));
  }
  const bool plain = plainShape.match(text).hasMatch();
  const bool scientific = scientificShape.match(text).hasMatch();
  if (!plain && !scientific)
    fuzz::fault("general number text of the wrong form", text);
  const QString mantissa = text.section(QLatin1Char('E'), 0, 0);
  if (significantDigits(mantissa) > 15)
    fuzz::fault("more than 15 significant digits", text);

  // Texts that round above the largest double cannot read back.
  if (std::fabs(value) > 1.797693134862315e308)
    return;
  const std::optional<double> back = platform::parseDouble(text, separator);
  if (!back)
    fuzz::fault("general number text does not read back", text);
  const double shown = std::fabs(*back);
  if (plain != (shown == 0 || (shown >= 1e-4 && shown < 1e15)))
    fuzz::fault("plain or scientific notation chosen wrongly", text);
  const double tolerance = std::max(std::fabs(value) * 1e-14,
                                    std::numeric_limits<double>::denorm_min());
  if (std::fabs(*back - value) > tolerance)
    fuzz::fault("general number text is not the value rounded", text);
  if (platform::generalNumberText(*back, separator) != text)
    fuzz::fault("the shown value does not show the same text", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::FieldInput input = fuzz::fieldInput(data, size);
  checkParse(input);
  if (const auto parsed = platform::parseDouble(input.text, input.separator))
    checkText(*parsed, input.separator);
  // The same bytes as a double: every bit pattern has a text.
  if (size >= 1 + sizeof(double)) {
    double raw = 0;
    std::memcpy(&raw, data + 1, sizeof raw);
    checkText(raw, input.separator);
  }
  return 0;
}
