// Strict conversions of field texts to numbers. A conversion either takes
// the whole text or fails: no silent truncation, no overflow.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// A signed 32-bit whole number: optional blanks around it, an optional sign,
// then decimal digits only. Empty text, other characters, group separators
// and values outside -2147483648 .. 2147483647 fail.
std::optional<int32_t> parseInt32(const QString &text);

// A double written with the user's decimal separator (or the one given):
// optional blanks around it, an optional sign, digits with at most one
// separator, an optional exponent (E or e, optional sign, digits); or the
// words INF and NAN. Empty text, group separators, the other locale's
// separator, trailing text and finite values beyond the double range fail.
std::optional<double> parseDouble(const QString &text);
std::optional<double> parseDouble(const QString &text, QChar separator);

} // namespace platform
