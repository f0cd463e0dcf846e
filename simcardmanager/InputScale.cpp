#include "InputScale.h"

#include <QLocale>
#include <QRegularExpression>

#include "OpenDevice.h"
#include "morvik_vez01.h"

InputScale::InputScale(const OpenDevice &device) {
  const double bits = device.catalogueNumber(MV_CAT_AI_RESOLUTION).value_or(0);
  codes_ = bits >= 1 && bits <= 24 ? 1 << int(bits) : MV_SAMPLE_CODE_MAX + 1;
  const std::optional<double> lowest =
      device.catalogueNumber(MV_CAT_AI_VOLTS_MIN);
  const std::optional<double> highest =
      device.catalogueNumber(MV_CAT_AI_VOLTS_MAX);
  if (lowest && highest && *lowest != *highest) {
    low_ = *lowest;
    high_ = *highest;
    steps_ = codes_ - 1;
    return;
  }
  static const QRegularExpression range(
      R"(([-+−]?\d+(?:[.,]\d+)?)\s*V\D+?([-+−]?\d+(?:[.,]\d+)?)\s*V)");
  const QRegularExpressionMatch match =
      range.match(device.catalogueText(MV_CAT_AI_RANGE).value_or(QString()));
  if (!match.hasMatch())
    return;
  auto number = [&](int group) {
    return match.captured(group)
        .replace(',', '.')
        .replace(QChar(0x2212), '-')
        .toDouble();
  };
  if (number(2) > number(1)) {
    low_ = number(1);
    high_ = number(2);
    steps_ = codes_;
  }
}

double InputScale::volts(double code) const {
  return low_ ? *low_ + (high_ - *low_) * code / steps_ : 0;
}

QString InputScale::voltsText(double code) const {
  if (!low_)
    return {};
  const double value = volts(code);
  return (value > 0 ? "+" : "") + QLocale().toString(value, 'f', 2) + " V";
}
