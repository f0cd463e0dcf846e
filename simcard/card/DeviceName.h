// The one rule for device names, shared by the library (when it loads a
// configuration) and the administration command (before it writes one).
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

namespace simcard {

// Longest device name in bytes: with its terminating NUL it fills the
// 256-byte name buffers of the information operations.
inline constexpr size_t kMaxDeviceNameBytes = 255;

// A name passed as a C string, read no further than a name's buffer
// (kMaxDeviceNameBytes + 1 bytes, MV_NAME_SIZE): empty when it is null or
// has no end within that, since such a text is no name.
inline std::optional<std::string_view> boundedName(const char *name) {
  if (!name)
    return std::nullopt;
  const size_t length = strnlen(name, kMaxDeviceNameBytes + 1);
  if (length > kMaxDeviceNameBytes)
    return std::nullopt;
  return std::string_view(name, length);
}

// 1 to kMaxDeviceNameBytes bytes of valid UTF-8 (no overlong forms,
// surrogates or values beyond U+10FFFF) without control characters (C0,
// DEL, C1): a name a program can pass as a C string and a listing can show
// on one line.
bool isValidDeviceName(std::string_view name);
// Valid UTF-8 without control characters, of any length: what a file name
// in the configuration must be.
bool isPrintableText(std::string_view text);

} // namespace simcard
