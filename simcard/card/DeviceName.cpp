#include "DeviceName.h"

#include <cstdint>

namespace simcard {

namespace {

// Decodes the UTF-8 sequence at `i`, moving `i` past it; false for a byte
// that cannot start one, a cut or broken sequence, an overlong form, a
// surrogate or a value beyond Unicode.
bool decode(std::string_view text, size_t &i, uint32_t &c) {
  const auto byte = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[k]));
  };
  const uint32_t lead = byte(i);
  size_t length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, c = lead & 0x07;
  } else {
    return false;
  }
  if (i + length > text.size())
    return false;
  for (size_t k = 1; k < length; ++k) {
    const uint32_t next = byte(i + k);
    if ((next & 0xC0) != 0x80)
      return false;
    c = (c << 6) | (next & 0x3F);
  }
  i += length;
  return c >= minimum && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
}

bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

} // namespace

bool isPrintableText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c = 0;
    if (!decode(text, i, c) || isControl(c))
      return false;
  }
  return true;
}

bool isValidDeviceName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDeviceNameBytes &&
         isPrintableText(name);
}

} // namespace simcard
