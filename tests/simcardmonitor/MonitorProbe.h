// What the monitor's tests look for in a segment's device list and in a
// widget's picture.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "SegmentReader.h"

namespace monitorprobe {

// The listed device of this name, or null.
inline const SegmentReader::Device *
find(const std::vector<SegmentReader::Device> &list, const std::string &name) {
  for (const auto &device : list) {
    if (device.name == name)
      return &device;
  }
  return nullptr;
}

// Whether a pixel of the picture has exactly this colour.
inline bool hasColour(const QImage &image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == colour)
        return true;
    }
  }
  return false;
}

} // namespace monitorprobe
