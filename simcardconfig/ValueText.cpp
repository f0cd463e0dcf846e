/*
 * Parses and writes numbers with std::from_chars and std::to_chars, which ignore the locale, and
 * walks UTF-8 text one sequence at a time. isValidUtf8 comes first in any use on texts:
 * hasControlCharacters decodes by the lead byte alone and relies on text that has passed it.
 * Nothing here keeps state.
 */
#include "ValueText.h"

#include <charconv>
#include <cmath>

namespace valuetext {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that starts with `lead`, 0 when it
// cannot start one.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  // C0 and C1 are left out because they could only start overlong forms of ASCII, so isValidUtf8
  // needs no overlong check for two bytes.
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Decodes the code point at `i`, which must start a valid sequence.
uint32_t codePointAt(std::string_view text, size_t i, size_t length) {
  const auto byte = [&](size_t k) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[i + k]));
  };
  if (length == 1)
    return byte(0);
  // The shift leaves the payload bits of the lead byte. For length 3 the mask is 0x0F, so E2 82 AC
  // gives 0x2, then 0x82, then 0x20AC.
  uint32_t value = byte(0) & (0x7F >> length);
  for (size_t k = 1; k < length; ++k)
    value = (value << 6) | (byte(k) & 0x3F);
  return value;
}

} // namespace

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  const char *end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so comparing ptr with end rejects
  // "12abc". It does accept "inf" and "nan", which the finite check turns away.
  if (text.empty() || result.ec != std::errc() || result.ptr != end ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int64_t> parseWhole(std::string_view text) {
  int64_t value = 0;
  const char *end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end)
    return std::nullopt;
  return value;
}

std::string numberText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool isValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = sequenceLength(lead);
    // Rejects a sequence cut off by the end of the text before the loop below reads its bytes.
    if (length == 0 || i + length > text.size())
      return false;
    for (size_t k = 1; k < length; ++k) {
      if (!isContinuation(static_cast<unsigned char>(text[i + k])))
        return false;
    }
    const uint32_t c = codePointAt(text, i, length);
    // Overlong forms, surrogates and values beyond Unicode.
    if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000) ||
        (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      return false;
    i += length;
  }
  return true;
}

bool hasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = std::max<size_t>(
        1, sequenceLength(static_cast<unsigned char>(text[i])));
    // C1 controls take two bytes in UTF-8, so they show only after decoding: C2 85 becomes 0x85.
    const uint32_t c = codePointAt(text, i, std::min(length, text.size() - i));
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      return true;
    i += length;
  }
  return false;
}

size_t characterCount(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    count += isContinuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::string padded(const std::string &text, size_t width) {
  const size_t count = characterCount(text);
  // The comparison keeps the unsigned subtraction from wrapping when the text is already wider
  // than the column.
  return text + std::string(width > count ? width - count : 0, ' ');
}

} // namespace valuetext
