/*
 * Turns a text list or a PCM WAV file into sample codes, all held in memory. load() checks the
 * kind of file, then picks the parser by the first four bytes or the name's ending. Both parsers
 * throw a std::runtime_error that starts with the path at the first thing they cannot use. The WAV
 * parser walks the chunks in file order and stops at the first data chunk, so what follows it is
 * not read.
 */
#include "SignalFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "morvik_vez01.h"

namespace simcard {

namespace {

constexpr uint32_t kMaxCode = MV_SAMPLE_CODE_MAX;

[[noreturn]] void fail(const std::string &path, const std::string &message) {
  throw std::runtime_error(path + ": " + message);
}

[[noreturn]] void failAt(const std::string &path, size_t line,
                         const std::string &message) {
  fail(path + ":" + std::to_string(line), message);
}

bool endsWithWav(const std::string &path) {
  if (path.size() < 4)
    return false;
  std::string end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return end == ".wav";
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// One code per line; blank lines and "#" comments (whole lines or after the
// code) are skipped.
std::vector<uint16_t> loadText(std::istream &in, const std::string &path) {
  std::vector<uint16_t> codes;
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    std::string_view text(line);
    text = trimmed(text.substr(0, text.find('#')));
    if (text.empty())
      continue;
    // Signed and wide, so that "-1" or "70000" parses and is reported as outside the range, not as
    // malformed text.
    int64_t code = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), code);
    // For a number too long for 64 bits, from_chars() still moves end past all its digits, so it
    // too counts as out of range. "12 34" and "5.5" stop early and get the other message.
    const bool whole = end == text.data() + text.size();
    if (whole && (error == std::errc::result_out_of_range ||
                  (error == std::errc() && (code < 0 || code > kMaxCode))))
      failAt(path, number,
             "sample " + std::string(text) + " is outside 0..4095");
    if (error != std::errc() || !whole)
      failAt(path, number,
             "expected one sample per line, a whole number from 0 to 4095");
    // Tested before the code is added, so a file of exactly kMaxSamples samples is accepted.
    if (codes.size() == SignalFile::kMaxSamples)
      failAt(path, number,
             "more than " + std::to_string(SignalFile::kMaxSamples) +
                 " samples");
    codes.push_back(static_cast<uint16_t>(code));
  }
  if (in.bad())
    fail(path, "cannot be read");
  if (codes.empty())
    fail(path, "holds no samples");
  return codes;
}

uint32_t little16(const unsigned char *p) { return p[0] | (p[1] << 8); }

uint32_t little32(const unsigned char *p) {
  return little16(p) | (little16(p + 2) << 16);
}

// The layout of the samples, from the "fmt " chunk.
struct WavFormat {
  uint32_t channels = 0;
  uint32_t bits = 0;
  uint32_t blockAlign = 0;
};

WavFormat readFormat(std::istream &in, uint32_t size, const std::string &path) {
  if (size < 16)
    fail(path, "WAV format chunk is too short");
  std::array<unsigned char, 40> data{};
  // Fields past the first 40 bytes are not needed; they are skipped at the end, so the stream
  // stands at the next chunk.
  const uint32_t wanted = std::min<uint32_t>(size, data.size());
  if (!in.read(reinterpret_cast<char *>(data.data()), wanted))
    fail(path, "WAV file is cut short");
  uint32_t tag = little16(&data[0]);
  // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format.
  if (tag == 0xFFFE && wanted >= 26)
    tag = little16(&data[24]);
  // The order is that of WavFormat's members, not of the file, where the block size (byte 12)
  // comes before the bits (byte 14).
  WavFormat format{little16(&data[2]), little16(&data[14]),
                   little16(&data[12])};
  if (tag == 3)
    fail(path, "WAV samples are floating point; only 8 or 16-bit PCM can be "
               "played");
  if (tag != 1)
    fail(path, "WAV format " + std::to_string(tag) +
                   " is not PCM; only 8 or 16-bit PCM can be played");
  if (format.bits != 8 && format.bits != 16)
    fail(path, "WAV samples have " + std::to_string(format.bits) +
                   " bits; only 8 or 16-bit PCM can be played");
  // 16-bit stereo needs 2 * 16 / 8 = 4 bytes a frame. Refusing zero channels also keeps blockAlign
  // above zero, which readData() divides by.
  if (format.channels == 0 ||
      format.blockAlign != format.channels * format.bits / 8)
    fail(path, "WAV format chunk is inconsistent (channels, block size)");
  // Chunks are padded to an even length: a size of 41 leaves 1 byte unread plus 1 of padding, so 2
  // are skipped.
  in.ignore(size - wanted + (size & 1));
  return format;
}

// Scales the first channel of each frame onto 0..4095: the full range of
// the sample maps linearly, so 16-bit 0 (silence) gives 2048.
std::vector<uint16_t> readData(std::istream &in, uint32_t size,
                               const WavFormat &format,
                               const std::string &path) {
  // A partial frame at the end is dropped: 10 bytes in frames of 4 give 2 frames.
  const uint64_t frames = size / format.blockAlign;
  if (frames == 0)
    fail(path, "WAV file holds no samples");
  if (frames > SignalFile::kMaxSamples)
    fail(path, "WAV file holds more than " +
                   std::to_string(SignalFile::kMaxSamples) + " samples");
  std::vector<uint16_t> codes;
  codes.reserve(frames);
  std::vector<unsigned char> chunk;
  // Reading in pieces bounds the raw buffer, and a file shorter than its header announces fails at
  // the first piece it cannot fill.
  const uint64_t framesPerRead = 65536;
  for (uint64_t done = 0; done < frames; done += framesPerRead) {
    const uint64_t count = std::min(framesPerRead, frames - done);
    chunk.resize(count * format.blockAlign);
    if (!in.read(reinterpret_cast<char *>(chunk.data()),
                 static_cast<std::streamsize>(chunk.size())))
      fail(path, "WAV file is cut short: its data chunk announces " +
                     std::to_string(size) + " bytes");
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char *frame = &chunk[i * format.blockAlign];
      // Adding half the divisor rounds to the nearest code. 8-bit samples are unsigned, so 128
      // gives (524160 + 127) / 255 = 2056. 16-bit ones are signed; flipping the top bit moves
      // -32768 to 0 and 32767 to 65535, hence to codes 0 and 4095. The largest product, 65535 *
      // 4095, still fits 32 bits.
      const uint32_t code =
          format.bits == 8
              ? (frame[0] * kMaxCode + 127) / 255
              : ((little16(frame) ^ 0x8000u) * kMaxCode + 32767) / 65535;
      codes.push_back(static_cast<uint16_t>(code));
    }
  }
  return codes;
}

std::vector<uint16_t> loadWav(std::istream &in, const std::string &path) {
  std::array<unsigned char, 12> header{};
  if (!in.read(reinterpret_cast<char *>(header.data()), header.size()) ||
      std::memcmp(&header[0], "RIFF", 4) != 0 ||
      std::memcmp(&header[8], "WAVE", 4) != 0)
    fail(path, "is not a WAV file (no RIFF/WAVE header)");
  std::optional<WavFormat> format;
  std::array<unsigned char, 8> chunk{};
  while (in.read(reinterpret_cast<char *>(chunk.data()), chunk.size())) {
    const uint32_t size = little32(&chunk[4]);
    if (std::memcmp(&chunk[0], "fmt ", 4) == 0) {
      format = readFormat(in, size, path);
    } else if (std::memcmp(&chunk[0], "data", 4) == 0) {
      if (!format)
        fail(path, "WAV data chunk comes before the format chunk");
      return readData(in, size, *format, path);
    } else {
      // Widened before the padding is added, so that a size of 0xFFFFFFFF does not wrap to 0.
      in.ignore(static_cast<std::streamsize>(size) + (size & 1));
    }
  }
  fail(path, "WAV file has no data chunk");
}

} // namespace

std::vector<uint16_t> SignalFile::load(const std::string &path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    fail(path, "is a folder, not a signal file");
  // A device or a pipe would be read until memory runs out (/dev/zero has
  // no line breaks) or block the open for good (a FIFO without a writer).
  const auto type = std::filesystem::status(path, ignored).type();
  // A missing file or a failed status goes on to the open below, whose error gives the system's
  // reason.
  if (type != std::filesystem::file_type::regular &&
      type != std::filesystem::file_type::not_found &&
      type != std::filesystem::file_type::none)
    fail(path, "is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in)
    fail(path, std::string("cannot be opened: ") + std::strerror(errno));
  char magic[4] = {};
  in.read(magic, sizeof magic);
  const bool riff = in.gcount() == 4 && std::memcmp(magic, "RIFF", 4) == 0;
  // A text shorter than four bytes, such as "5" and a line break, leaves the stream failed, and
  // seekg() would then not move it.
  in.clear();
  in.seekg(0);
  // A file named .wav without the RIFF mark also goes to loadWav(), so the message says it is not
  // a WAV file instead of complaining about a line of text.
  if (riff || endsWithWav(path))
    return loadWav(in, path);
  return loadText(in, path);
}

} // namespace simcard
