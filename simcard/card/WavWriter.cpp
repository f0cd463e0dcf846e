#include "WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace simcard {

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The largest data chunk whose RIFF size still fits 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
// How far into a file its format chunk is looked for.
constexpr size_t kHeaderSearchBytes = 4096;

void put16(unsigned char *at, uint16_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *at, uint32_t v) {
  put16(at, static_cast<uint16_t>(v));
  put16(at + 2, static_cast<uint16_t>(v >> 16));
}

uint32_t get16(const unsigned char *at) { return at[0] | (at[1] << 8); }

uint32_t get32(const unsigned char *at) {
  return get16(at) | (get16(at + 2) << 16);
}

// The format a WAV file states: PCM is tag 1.
struct WavFormat {
  uint32_t tag = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};

// The format of the WAV file in `fd`; an empty Format for a WAV file whose
// format chunk is not found near its start, nothing for a file that is no
// WAV file at all.
std::optional<WavFormat> wavFormatOf(int fd) {
  unsigned char head[kHeaderSearchBytes];
  ssize_t n;
  do
    n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return std::nullopt;
  const size_t length = static_cast<size_t>(n);
  for (size_t at = 12; at + 8 <= length;) {
    const uint64_t size = get32(head + at + 4);
    if (std::memcmp(head + at, "fmt ", 4) == 0) {
      if (size < 16 || at + 8 + 16 > length)
        break;
      const unsigned char *f = head + at + 8;
      return WavFormat{get16(f), get16(f + 2), get32(f + 4), get16(f + 14)};
    }
    at += 8 + size + (size & 1);
  }
  return WavFormat{};
}

} // namespace

WavWriter::WavWriter(FileDescriptor fd, std::string path,
                     RecordingLayout layout)
    : RecordingWriter(std::move(fd), std::move(path), std::move(layout)) {}

WavWriter::~WavWriter() { flush(); }

RecordingWriter::Holds WavWriter::holds(int fd, const RecordingLayout *layout) {
  const std::optional<WavFormat> format = wavFormatOf(fd);
  if (!format)
    return Holds::Other;
  if (!layout || format->tag != 1 || format->bits != 16 ||
      format->channels != layout->channels ||
      format->rate != layout->wholeRate())
    return Holds::OtherLayout;
  return Holds::SameLayout;
}

uint64_t WavWriter::roomFrames() const {
  return (kMaxDataBytes - dataBytes_) /
         (uint64_t{layout().channels} * sizeof(int16_t));
}

bool WavWriter::writeFrames(const uint16_t *codes, size_t frames) {
  const size_t count = frames * layout().channels;
  if (samples_.size() < count)
    samples_.resize(count);
  samplecopy::centre(samples_.data(), codes, count);
  const uint64_t bytes = count * sizeof(int16_t);
  // Samples are little-endian, as the machine's own int16_t. The sizes
  // follow the data.
  if (!writeAll(fd(), samples_.data(), bytes,
                static_cast<off_t>(kHeaderBytes + dataBytes_)) ||
      !writeHeader(static_cast<uint32_t>(dataBytes_ + bytes)))
    return false;
  dataBytes_ += bytes;
  return true;
}

// The header ends the data where it did; the samples written only in part
// are cut off (shrinking needs no space; should it fail, the header still
// ends the data where it did).
void WavWriter::cut() {
  samples_ = {};
  writeHeader(static_cast<uint32_t>(dataBytes_));
  [[maybe_unused]] const int cut =
      ::ftruncate(fd(), static_cast<off_t>(kHeaderBytes + dataBytes_));
}

bool WavWriter::writeHeader(uint32_t dataBytes) {
  const uint32_t channels = layout().channels;
  const uint32_t rate = layout().wholeRate();
  unsigned char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1); // PCM
  put16(h + 22, static_cast<uint16_t>(channels));
  put32(h + 24, rate);
  put32(h + 28, rate * channels * 2);
  put16(h + 32, static_cast<uint16_t>(channels * 2));
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
  return writeAll(fd(), h, sizeof h, 0);
}

} // namespace simcard
