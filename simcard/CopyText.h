// How the C interface hands out a text: as snprintf does.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

namespace simcard {

// Copies a text cut to fit, always terminated (when size > 0), and returns
// the whole text's length.
inline size_t copyText(const std::string &text, char *buffer, size_t size) {
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

} // namespace simcard
