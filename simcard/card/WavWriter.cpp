#include "WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

#include "RegularFile.h"

namespace simcard {

namespace {

constexpr uint32_t kHeaderBytes = 44;
// The largest data chunk whose RIFF size still fits 32 bits; samples past
// it are not written.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - kHeaderBytes;
// How many names a recording tries before it gives up: enough for every
// run of a session, bounded against a folder full of other recordings.
constexpr int kNamesTried = 100;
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

bool writeAll(int fd, const void *data, size_t bytes, off_t at) {
  const auto *p = static_cast<const unsigned char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, p, bytes, at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      errno = ENOSPC;
    if (n <= 0)
      return false;
    p += n;
    at += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// The format a WAV file states: PCM is tag 1.
struct Format {
  uint32_t tag = 0;
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
};

// The format of the WAV file in `fd`; an empty Format for a WAV file whose
// format chunk is not found near its start, nothing for a file that is no
// WAV file at all.
std::optional<Format> formatOf(int fd) {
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
      return Format{get16(f), get16(f + 2), get32(f + 4), get16(f + 14)};
    }
    at += 8 + size + (size & 1);
  }
  return Format{};
}

// NAME.wav, then NAME-2.wav, NAME-3.wav ...
std::string numbered(const std::string &path, int number) {
  if (number <= 1)
    return path;
  const std::filesystem::path p(path);
  return (p.parent_path() / (p.stem().string() + "-" + std::to_string(number) +
                             p.extension().string()))
      .string();
}

} // namespace

// One name tried: a writer, or why the name is passed over (`taken`), or
// why nothing is recorded (`error`).
struct WavWriter::Attempt {
  std::unique_ptr<WavWriter> writer;
  std::string taken;
  std::string error;
};

WavWriter::Opened WavWriter::open(const std::string &path, int first,
                                  uint32_t channels, uint32_t rate) {
  std::string passedOver; // the first name passed over, and why
  for (int number = first; number < first + kNamesTried; ++number) {
    const std::string name = numbered(path, number);
    Attempt tried = attempt(name, channels, rate);
    if (tried.writer) {
      if (!passedOver.empty())
        std::fprintf(stderr, "morvik_vez01: recording into %s: %s\n",
                     name.c_str(), passedOver.c_str());
      return {std::move(tried.writer), number};
    }
    if (!tried.error.empty()) {
      std::fprintf(stderr, "morvik_vez01: cannot record into %s: %s\n",
                   name.c_str(), tried.error.c_str());
      return {nullptr, number};
    }
    if (passedOver.empty())
      passedOver = name + " " + tried.taken;
  }
  std::fprintf(stderr,
               "morvik_vez01: cannot record into %s: it and the next %d "
               "names are taken (%s)\n",
               numbered(path, first).c_str(), kNamesTried - 1,
               passedOver.c_str());
  return {nullptr, first + kNamesTried - 1};
}

WavWriter::Attempt WavWriter::attempt(const std::string &path,
                                      uint32_t channels, uint32_t rate) {
  WritableFile file = openWritableFile(path);
  if (!file.error.empty())
    return {nullptr, {}, file.error};
  // Held while the file is open: a second recording of this process or of
  // another one finds the file taken instead of mixing its samples in.
  if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return {nullptr, "is being written by another recording", {}};
  if (file.size > 0) {
    const std::optional<Format> format = formatOf(file.fd.get());
    if (!format)
      return {nullptr,
              {},
              "holds no WAV file (a file of other content is never written "
              "over)"};
    if (format->tag != 1 || format->bits != 16 ||
        format->channels != channels || format->rate != rate)
      return {nullptr, "holds a WAV file of another format", {}};
    // An earlier recording in this format: it is recorded over.
    if (::ftruncate(file.fd.get(), 0) != 0)
      return {nullptr,
              {},
              std::string("cannot be emptied: ") + std::strerror(errno)};
  }
  std::unique_ptr<WavWriter> writer(
      new WavWriter(std::move(file.fd), path, channels, rate));
  if (!writer->writeHeader(0))
    return {
        nullptr, {}, std::string("cannot be written: ") + std::strerror(errno)};
  return {std::move(writer), {}, {}};
}

std::string WavWriter::unusable(const std::string &path) {
  if (std::string problem = writableFileProblem(path); !problem.empty())
    return problem;
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.isOpen() && ::lseek(fd.get(), 0, SEEK_END) > 0 && !formatOf(fd.get()))
    return "holds no WAV file (a file of other content is never written over)";
  return {};
}

WavWriter::WavWriter(FileDescriptor fd, std::string path, uint32_t channels,
                     uint32_t rate)
    : fd_(std::move(fd)), path_(std::move(path)), channels_(channels),
      rate_(rate), lastWrite_(std::chrono::steady_clock::now()) {}

WavWriter::~WavWriter() { flush(); }

bool WavWriter::flushIfDue(std::chrono::steady_clock::time_point now) {
  if (pendingCount_ * sizeof(int16_t) < kWriteBytes &&
      now - lastWrite_ < kWriteInterval)
    return !failed_;
  return flush();
}

bool WavWriter::flush() {
  if (failed_)
    return false;
  lastWrite_ = std::chrono::steady_clock::now();
  if (pendingCount_ == 0)
    return true;
  uint64_t bytes = pendingCount_ * sizeof(int16_t);
  bytes = std::min(bytes, kMaxDataBytes - dataBytes_);
  bytes -= bytes % (uint64_t{channels_} * sizeof(int16_t));
  // Samples are little-endian, as the machine's own int16_t.
  const bool ok = writeAll(fd_.get(), pending_.data(), bytes,
                           static_cast<off_t>(kHeaderBytes + dataBytes_));
  pendingCount_ = 0;
  // The sizes follow the data, so a reader never finds them promising
  // samples that are not in the file yet.
  if (!ok || !writeHeader(static_cast<uint32_t>(dataBytes_ + bytes))) {
    fail();
    return false;
  }
  dataBytes_ += bytes;
  return true;
}

// Ends the recording after a failed write (a full disk, a file size
// limit): the samples written only in part are cut off again, so the file
// ends where its header says, a valid WAV file of what was recorded before.
void WavWriter::fail() {
  const int error = errno;
  failed_ = true;
  pendingCount_ = 0;
  pending_ = {};
  writeHeader(static_cast<uint32_t>(dataBytes_));
  // Shrinking needs no space; should it fail, the header still ends the
  // data where it did.
  [[maybe_unused]] const int cut =
      ::ftruncate(fd_.get(), kHeaderBytes + dataBytes_);
  std::fprintf(stderr,
               "morvik_vez01: recording into %s stopped: %s; the file holds "
               "the %llu samples recorded before\n",
               path_.c_str(), std::strerror(error),
               static_cast<unsigned long long>(dataBytes_ / sizeof(int16_t)));
}

bool WavWriter::writeHeader(uint32_t dataBytes) {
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
  return writeAll(fd_.get(), h, sizeof h, 0);
}

} // namespace simcard
