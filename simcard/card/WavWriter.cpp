#include "WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace simcard {

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The largest data chunk whose RIFF size still fits 32 bits; samples past
// it are not written.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;

void put16(unsigned char *at, uint16_t v) {
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char *at, uint32_t v) {
  put16(at, static_cast<uint16_t>(v));
  put16(at + 2, static_cast<uint16_t>(v >> 16));
}

bool writeAll(int fd, const void *data, size_t bytes, off_t at) {
  const auto *p = static_cast<const unsigned char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, p, bytes, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    at += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace

WavWriter::WavWriter(const std::string &path, uint32_t channels, uint32_t rate)
    : path_(path), channels_(channels), rate_(rate) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw std::runtime_error(path + ": " + std::strerror(errno));
  writeHeader(0);
}

WavWriter::~WavWriter() {
  flush();
  ::close(fd_);
}

bool WavWriter::flush() {
  if (pending_.empty())
    return true;
  uint64_t bytes = pending_.size() * sizeof(int16_t);
  bytes = std::min(bytes, kMaxDataBytes - dataBytes_);
  bytes -= bytes % (uint64_t{channels_} * sizeof(int16_t));
  // Samples are little-endian, as the machine's own int16_t.
  const bool ok = writeAll(fd_, pending_.data(), bytes,
                           static_cast<off_t>(kHeaderBytes + dataBytes_));
  pending_.clear();
  if (!ok)
    return false;
  dataBytes_ += bytes;
  // The sizes follow the data, so a reader never finds them promising
  // samples that are not in the file yet.
  writeHeader(static_cast<uint32_t>(dataBytes_));
  return true;
}

void WavWriter::writeHeader(uint32_t dataBytes) {
  unsigned char h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1); // PCM
  put16(h + 22, static_cast<uint16_t>(channels_));
  put32(h + 24, rate_);
  put32(h + 28, rate_ * channels_ * 2);
  put16(h + 32, static_cast<uint16_t>(channels_ * 2));
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
  writeAll(fd_, h, sizeof h, 0);
}

} // namespace simcard
