// Fuzzes the whole-number conversion of field texts. Besides not crashing,
// every answer must agree with a second, independent reading of the text:
// a regular expression for the shape and std::from_chars for the value.
#include <QRegularExpression>
#include <charconv>
#include <optional>
#include <string>

#include "FuzzInput.h"
#include "NumberParse.h"

namespace {

// Blanks, an optional sign and ASCII digits, nothing else.
std::optional<int32_t> referenceInt32(const QString &text) {
  static const QRegularExpression shape(QRegularExpression::anchoredPattern(
      QStringLiteral("[ \\t]*([+-]?)([0-9]+)[ \\t]*")));
  const QRegularExpressionMatch match = shape.match(text);
  if (!match.hasMatch())
    return std::nullopt;
  const std::string number =
      (match.captured(1) == QLatin1String("-") ? "-" : "") +
      match.captured(2).toStdString();
  int32_t value = 0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size())
    return std::nullopt;
  return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const fuzz::FieldInput input = fuzz::fieldInput(data, size);
  const std::optional<int32_t> parsed = platform::parseInt32(input.text);
  const std::optional<int32_t> expected = referenceInt32(input.text);
  if (parsed.has_value() != expected.has_value())
    fuzz::fault(parsed ? "accepted a text that is no whole number"
                       : "refused a valid whole number",
                input.text);
  if (parsed && *parsed != *expected)
    fuzz::fault("wrong value", input.text);
  // What the programs write back into a field reads back the same.
  if (parsed && platform::parseInt32(QString::number(*parsed)) != parsed)
    fuzz::fault("the number's own text does not read back", input.text);
  return 0;
}
