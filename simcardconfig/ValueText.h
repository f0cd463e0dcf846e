// Checking and writing the values that the command line gives: numbers in
// the C locale (a decimal point, never a comma), and texts that go into
// the configuration file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valuetext {

// A finite decimal number written as a whole; empty otherwise.
std::optional<double> parseNumber(std::string_view text);
// A whole number written as a whole; empty otherwise (also on overflow).
std::optional<int64_t> parseWhole(std::string_view text);
// The shortest text that reads back as the same number: 1000, 0.5, 1e-07.
std::string numberText(double value);

bool isValidUtf8(std::string_view text);
// C0 and C1 control characters and DEL; the text must be valid UTF-8.
bool hasControlCharacters(std::string_view text);
// The number of characters of UTF-8 text, for aligning columns.
size_t characterCount(std::string_view text);
// `text` followed by blanks up to `width` characters, for aligning columns.
std::string padded(const std::string &text, size_t width);

} // namespace valuetext
