// The one rule for device names, shared by the library (when it loads a
// configuration) and the administration command (before it writes one).
#pragma once

#include <cstddef>
#include <string_view>

namespace simcard {

// Longest device name in bytes: with its terminating NUL it fills the
// 256-byte name buffers of the information operations.
inline constexpr size_t kMaxDeviceNameBytes = 255;

// 1 to kMaxDeviceNameBytes bytes of valid UTF-8 (no overlong forms,
// surrogates or values beyond U+10FFFF) without control characters (C0,
// DEL, C1): a name a program can pass as a C string and a listing can show
// on one line.
bool isValidDeviceName(std::string_view name);
// Valid UTF-8 without control characters, of any length: what a file name
// in the configuration must be.
bool isPrintableText(std::string_view text);

} // namespace simcard
