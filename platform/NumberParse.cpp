/*
 * Reads whole numbers and doubles from field texts by walking an index over the trimmed text;
 * whatever the index cannot pass makes the conversion fail with nullopt. Whole numbers are summed
 * up digit by digit. Doubles are first checked piece by piece while a plain copy is built, and
 * only that copy is converted.
 */
#include "NumberParse.h"

#include <charconv>
#include <cmath>
#include <string>

#include "NumberText.h"

namespace platform {

namespace {

bool isBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The text without the blanks around it.
QString trimmedBlanks(const QString &text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin]))
    ++begin;
  while (end > begin && isBlank(text[end - 1]))
    --end;
  return text.mid(begin, end - begin);
}

bool isAsciiDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Scans digits from position i; returns how many there were.
qsizetype digits(const QString &s, qsizetype &i) {
  const qsizetype start = i;
  while (i < s.size() && isAsciiDigit(s[i]))
    ++i;
  return i - start;
}

// Whether s from position `from` on is `word` (upper-case ASCII) in letters
// of either case. QString::toUpper() would also turn the Turkish dotless i
// into 'I' and let "ınf" through.
bool isAsciiWord(const QString &s, qsizetype from, QLatin1StringView word) {
  // The rest must match in full length, so "INFINITY" is not taken for INF.
  if (s.size() - from != word.size())
    return false;
  for (qsizetype k = 0; k < word.size(); ++k) {
    char16_t c = s[from + k].unicode();
    if (c >= u'a' && c <= u'z')
      c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != word[k].unicode())
      return false;
  }
  return true;
}

} // namespace

std::optional<int32_t> parseInt32(const QString &text) {
  const QString s = trimmedBlanks(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    negative = s[i] == QLatin1Char('-');
    ++i;
  }
  // Blank text and a lone sign both end here, before an empty digit run could pass as 0.
  if (i == s.size())
    return std::nullopt;
  int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    if (!isAsciiDigit(s[i]))
      return std::nullopt;
    magnitude = magnitude * 10 + (s[i].unicode() - '0');
    // Checked after each digit, so the magnitude never exceeds 21474836489 and cannot overflow 64
    // bits. 2147483648 itself still passes, because with a minus sign it is a valid value.
    if (magnitude > int64_t{1} << 31)
      return std::nullopt;
  }
  const int64_t value = negative ? -magnitude : magnitude;
  // Stops "2147483648", while "-2147483648" goes through.
  if (value > INT32_MAX)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<double> parseDouble(const QString &text) {
  return parseDouble(text, decimalSeparator());
}

std::optional<double> parseDouble(const QString &text, QChar separator) {
  const QString s = trimmedBlanks(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
    negative = s[i] == QLatin1Char('-');
    ++i;
  }
  if (isAsciiWord(s, i, QLatin1StringView("INF")))
    return negative ? -HUGE_VAL : HUGE_VAL;
  if (isAsciiWord(s, i, QLatin1StringView("NAN")))
    return std::nan("");

  // Validate the shape first, then convert a copy written with '.', which
  // from_chars reads whatever the C locale says.
  std::string plain = negative ? "-" : "";
  const qsizetype mantissaStart = i;
  // Digits on both sides of the separator are counted together: ".5" and "5." are accepted, a lone
  // separator is not.
  qsizetype count = digits(s, i);
  plain += s.mid(mantissaStart, i - mantissaStart).toStdString();
  if (i < s.size() && s[i] == separator) {
    ++i;
    const qsizetype fractionStart = i;
    count += digits(s, i);
    plain += "." + s.mid(fractionStart, i - fractionStart).toStdString();
  }
  if (count == 0)
    return std::nullopt;
  if (i < s.size() && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
    ++i;
    const qsizetype exponentStart = i;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
      ++i;
    // An exponent mark needs digits after it, so "1e" and "1e+" fail.
    if (digits(s, i) == 0)
      return std::nullopt;
    plain += "e" + s.mid(exponentStart, i - exponentStart).toStdString();
  }
  if (i != s.size())
    return std::nullopt;

  double value = 0;
  const char *first = plain.c_str();
  const char *last = first + plain.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // A well-formed text can still be out of range: "1e400" fails here instead of becoming infinity.
  if (error != std::errc() || end != last || std::isinf(value))
    return std::nullopt;
  return value;
}

} // namespace platform
