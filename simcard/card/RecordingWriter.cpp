#include "RecordingWriter.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include "CsvWriter.h"
#include "RegularFile.h"
#include "SessionWriter.h"
#include "WavWriter.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

// How many names a recording tries before it gives up: enough for every
// run of a session, bounded against a folder full of other recordings.
constexpr int kNamesTried = 100;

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

uint32_t RecordingLayout::wholeRate() const {
  return static_cast<uint32_t>(std::max<long long>(1, std::llround(rate)));
}

double RecordingLayout::volts(uint32_t code) const {
  constexpr double kMax = MV_SAMPLE_CODE_MAX;
  return voltsMin + std::min<double>(code, kMax) * (voltsMax - voltsMin) / kMax;
}

// One name tried: a writer, or why the name is passed over (`taken`), or
// why nothing is recorded (`error`).
struct RecordingWriter::Attempt {
  std::unique_ptr<RecordingWriter> writer;
  std::string taken;
  std::string error;
};

RecordingWriter::Format RecordingWriter::formatOf(const std::string &path) {
  std::string end = std::filesystem::path(path).extension().string();
  std::transform(end.begin(), end.end(), end.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (end == ".sr")
    return Format::Session;
  if (end == ".csv")
    return Format::Csv;
  return Format::Wav;
}

const char *RecordingWriter::kindOf(Format format) {
  switch (format) {
  case Format::Session:
    return "sigrok session";
  case Format::Csv:
    return "CSV recording";
  case Format::Wav:
    break;
  }
  return "WAV file";
}

std::unique_ptr<RecordingWriter>
RecordingWriter::make(Format format, FileDescriptor fd, const std::string &path,
                      const RecordingLayout &layout) {
  switch (format) {
  case Format::Session:
    return std::make_unique<SessionWriter>(std::move(fd), path, layout);
  case Format::Csv:
    return std::make_unique<CsvWriter>(std::move(fd), path, layout);
  case Format::Wav:
    break;
  }
  return std::make_unique<WavWriter>(std::move(fd), path, layout);
}

RecordingWriter::Holds RecordingWriter::holds(Format format, int fd,
                                              const RecordingLayout *layout) {
  switch (format) {
  case Format::Session:
    return SessionWriter::holds(fd, layout);
  case Format::Csv:
    return CsvWriter::holds(fd, layout);
  case Format::Wav:
    break;
  }
  return WavWriter::holds(fd, layout);
}

namespace {

// A message of the recordings: into `message` when the caller takes it,
// else on standard error.
void say(std::string *message, const std::string &text) {
  if (message)
    *message = text;
  else
    std::fprintf(stderr, "morvik_vez01: %s\n", text.c_str());
}

} // namespace

RecordingWriter::Opened RecordingWriter::open(const std::string &path,
                                              int first,
                                              const RecordingLayout &layout,
                                              std::string *message) {
  if (message)
    message->clear();
  std::string passedOver; // the first name passed over, and why
  for (int number = first; number < first + kNamesTried; ++number) {
    const std::string name = numbered(path, number);
    Attempt tried = attempt(name, layout);
    if (tried.writer) {
      if (!passedOver.empty())
        say(message, "recording into " + name + ": " + passedOver);
      tried.writer->quiet_ = message != nullptr;
      return {std::move(tried.writer), number};
    }
    if (!tried.error.empty()) {
      say(message, "cannot record into " + name + ": " + tried.error);
      return {nullptr, number};
    }
    if (passedOver.empty())
      passedOver = name + " " + tried.taken;
  }
  say(message, "cannot record into " + numbered(path, first) +
                   ": it and the next " + std::to_string(kNamesTried - 1) +
                   " names are taken (" + passedOver + ")");
  return {nullptr, first + kNamesTried - 1};
}

RecordingWriter::Attempt
RecordingWriter::attempt(const std::string &path,
                         const RecordingLayout &layout) {
  const Format format = formatOf(path);
  WritableFile file = openWritableFile(path);
  if (!file.error.empty())
    return {nullptr, {}, file.error};
  // Held while the file is open: a second recording of this process or of
  // another one finds the file taken instead of mixing its samples in.
  if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return {nullptr, "is being written by another recording", {}};
  if (file.size > 0) {
    const Holds held = holds(format, file.fd.get(), &layout);
    if (held == Holds::Other)
      return {nullptr,
              {},
              std::string("holds no ") + kindOf(format) +
                  " (a file of other content is never written over)"};
    if (held == Holds::OtherLayout)
      return {nullptr,
              std::string("holds a ") + kindOf(format) + " of another format",
              {}};
    // An earlier recording of this layout: it is recorded over.
    if (::ftruncate(file.fd.get(), 0) != 0)
      return {nullptr,
              {},
              std::string("cannot be emptied: ") + std::strerror(errno)};
  }
  std::unique_ptr<RecordingWriter> writer =
      make(format, std::move(file.fd), path, layout);
  if (!writer->start())
    return {
        nullptr, {}, std::string("cannot be written: ") + std::strerror(errno)};
  return {std::move(writer), {}, {}};
}

std::string RecordingWriter::unusable(const std::string &path) {
  if (std::string problem = writableFileProblem(path); !problem.empty())
    return problem;
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  const Format format = formatOf(path);
  if (fd.isOpen() && ::lseek(fd.get(), 0, SEEK_END) > 0 &&
      holds(format, fd.get(), nullptr) == Holds::Other)
    return std::string("holds no ") + kindOf(format) +
           " (a file of other content is never written over)";
  return {};
}

RecordingWriter::RecordingWriter(FileDescriptor fd, std::string path,
                                 RecordingLayout layout)
    : fd_(std::move(fd)), path_(std::move(path)), layout_(std::move(layout)),
      lastWrite_(std::chrono::steady_clock::now()) {}

RecordingWriter::~RecordingWriter() = default;

bool RecordingWriter::flushIfDue(std::chrono::steady_clock::time_point now) {
  if (pendingCount_ * sizeof(uint16_t) < writeBytes() &&
      now - lastWrite_ < writeInterval())
    return !failed_;
  return flush();
}

bool RecordingWriter::flush() {
  if (failed_)
    return false;
  lastWrite_ = std::chrono::steady_clock::now();
  const uint32_t channels = std::max<uint32_t>(1, layout_.channels);
  const uint64_t frames = pendingCount_ / channels;
  pendingCount_ = 0;
  if (frames == 0)
    return true;
  const uint64_t room = roomFrames();
  const uint64_t written = std::min(frames, room);
  if (written > 0 &&
      !writeFrames(pending_.data(), static_cast<size_t>(written))) {
    fail(false);
    return false;
  }
  writtenSamples_ += written * channels;
  if (written < frames) {
    errno = EFBIG;
    fail(true);
    return false;
  }
  return true;
}

// Ends the recording after a failed write (a full disk, a file size limit,
// the format's own limit): the samples written only in part are cut off
// again, so that the file is the complete file of what was recorded before.
void RecordingWriter::fail(bool full) {
  const int error = errno;
  failed_ = true;
  pendingCount_ = 0;
  pending_ = {};
  if (!full)
    cut();
  failure_ = "recording into " + path_ + " stopped: " +
             (full ? "the file's format holds no more samples"
                   : std::strerror(error)) +
             "; the file holds the " + std::to_string(writtenSamples_) +
             " samples recorded before";
  if (!quiet_)
    std::fprintf(stderr, "morvik_vez01: %s\n", failure_.c_str());
}

} // namespace simcard
