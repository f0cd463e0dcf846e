// The analog input's converter as the device's type states it: the codes
// of its resolution (MV_CAT_AI_RESOLUTION) and the volts of a code: the
// range the card itself uses (MV_CAT_AI_VOLTS_MIN at code 0,
// MV_CAT_AI_VOLTS_MAX at the highest code, as the card's recordings, capture
// files and monitor have them), or where the type leaves those out and
// states only its range as text (MV_CAT_AI_RANGE, "-10 V až +10 V"), that
// range counted as a bipolar converter counts. The window turns codes into
// volts here and nowhere else.
#pragma once

#include <QString>

#include <optional>

class OpenDevice;

class InputScale {
public:
  explicit InputScale(const OpenDevice &device);

  int highestCode() const { return codes_ - 1; }
  bool hasVolts() const { return low_.has_value(); }
  // The volts of a code: the range's low end at code 0, one step of
  // (high - low) / steps per code.
  double volts(double code) const;
  // "+4,65 V"; empty without a stated range.
  QString voltsText(double code) const;

private:
  int codes_;
  std::optional<double> low_;
  double high_ = 0;
  double steps_ = 1; // codes between the ends
};
