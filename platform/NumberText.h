// Texts of numbers as the programs show them.
#pragma once

#include <QChar>
#include <QString>
#include <cstdint>

namespace platform {

// The decimal separator of the user's regional settings.
QChar decimalSeparator();

// Digits only: no sign, no grouping, no leading zeros (0 .. 4294967295).
QString unsignedDecimalText(uint32_t value);

// The general number text of a double: rounded to 15 significant digits;
// plain notation for 0 and for 0.0001 <= |value| < 1e15 after rounding,
// scientific notation otherwise ("1.5E-7", "1E20": no "+", no leading zeros
// in the exponent); trailing zeros and an unneeded separator dropped; "-"
// before negative values; "INF", "-INF" and "NAN".
QString generalNumberText(double value);
QString generalNumberText(double value, QChar separator);

} // namespace platform
