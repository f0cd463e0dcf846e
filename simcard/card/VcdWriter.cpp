/*
 * Records port levels as a value change dump, one wire per bit, and writes only the bits that
 * changed. Opening checks and locks the file, empties it and writes the header that declares the
 * wires. After that, each change is built as text in out_ and appended at end_, which moves on
 * only when the whole write succeeded. A failed write is therefore cut back to the last complete
 * change, and later calls do nothing.
 */
#include "VcdWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "Capture.h"
#include "RegularFile.h"

namespace simcard {

namespace {

// Also the mark by which holdsRecording knows a file that may be overwritten; with another text
// here, recordings that already exist would be refused.
constexpr const char *kVersion = "$version morvik_vez01 digital ports";

bool writeAll(int fd, const std::string &text, off_t at) {
  return writeAllAt(fd, text.data(), text.size(), at);
}

} // namespace

// Identifiers of printable characters, '!' to '~', in as many as needed.
std::string VcdWriter::id(size_t bit) {
  // Base 94, lowest digit first: bit 0 gives "!", bit 93 gives "~", and bit 94 takes two
  // characters. The loop runs at least once so that bit 0 gets an id as well.
  std::string text;
  do {
    text += static_cast<char>('!' + bit % 94);
    bit /= 94;
  } while (bit > 0);
  return text;
}

bool VcdWriter::holdsRecording(int fd) {
  // The $date line takes 35 bytes, so the version mark behind it lies well within this buffer.
  char head[256];
  ssize_t n;
  do
    n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  // A failed read gives an empty text and so counts as no recording, which keeps the file from
  // being overwritten.
  const std::string text(head, n > 0 ? static_cast<size_t>(n) : 0);
  return text.rfind("$date", 0) == 0 &&
         text.find(kVersion) != std::string::npos;
}

std::string VcdWriter::unusable(const std::string &path) {
  if (std::string problem = writableFileProblem(path); !problem.empty())
    return problem;
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  // An empty file has nothing to lose and passes, as does one that cannot be opened here when
  // writableFileProblem had no objection.
  if (fd.isOpen() && ::lseek(fd.get(), 0, SEEK_END) > 0 &&
      !holdsRecording(fd.get()))
    return "holds no recording of digital ports (a file of other content is "
           "never written over)";
  return {};
}

std::unique_ptr<VcdWriter> VcdWriter::open(const std::string &path,
                                           const std::string &device,
                                           int32_t ports, int32_t width,
                                           std::string *message) {
  // Cleared first, so an empty message after the call means success.
  if (message)
    message->clear();
  const auto refuse = [&](const std::string &why) {
    if (message)
      *message = "cannot record into " + path + ": " + why;
    else
      std::fprintf(stderr, "morvik_vez01: cannot record into %s: %s\n",
                   path.c_str(), why.c_str());
    return nullptr;
  };
  if (captureExtension(path) != ".vcd")
    return refuse("the digital ports are recorded into a value change dump: "
                  "the name must end in .vcd");
  WritableFile file = openWritableFile(path);
  if (!file.error.empty())
    return refuse(file.error);
  // The lock comes before the content check and the emptying, so a second recorder cannot wipe a
  // file still being written. It is held through the descriptor that moves into the writer. Only a
  // lock held elsewhere refuses; other locking errors do not.
  if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    return refuse("is being written by another recording");
  if (file.size > 0 && !holdsRecording(file.fd.get()))
    return refuse("holds no recording of digital ports (a file of other "
                  "content is never written over)");
  if (file.size > 0 && ::ftruncate(file.fd.get(), 0) != 0)
    return refuse(std::string("cannot be emptied: ") + std::strerror(errno));
  // The constructor is private, so make_unique could not call it.
  std::unique_ptr<VcdWriter> writer(
      new VcdWriter(std::move(file.fd), path, ports, width));
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
  std::string header = std::string("$date ") + date + " $end\n" + kVersion +
                       " of " + device + " $end\n$timescale 1 ns $end\n" +
                       "$scope module ports $end\n";
  // The wire number port * width + bit must match the one in record. With 8 bits, P1.3 is wire 11,
  // whose id is ",".
  for (int32_t port = 0; port < ports; ++port)
    for (int32_t bit = 0; bit < width; ++bit)
      header += "$var wire 1 " + id(static_cast<size_t>(port * width + bit)) +
                " P" + std::to_string(port) + "." + std::to_string(bit) +
                " $end\n";
  header += "$upscope $end\n$enddefinitions $end\n";
  if (!writeAll(writer->fd_.get(), header, 0))
    return refuse(std::string("cannot be written: ") + std::strerror(errno));
  // The first change goes directly behind the header.
  writer->end_ = header.size();
  writer->quiet_ = message != nullptr;
  return writer;
}

VcdWriter::VcdWriter(FileDescriptor fd, std::string path, int32_t ports,
                     int32_t width)
    : fd_(std::move(fd)), path_(std::move(path)), width_(width),
      values_(static_cast<size_t>(ports)) {}

void VcdWriter::record(SimTime t, const std::vector<uint32_t> &values) {
  if (failed_)
    return;
  out_.clear();
  for (size_t port = 0; port < values.size() && port < values_.size(); ++port) {
    // Going from 0101 to 0110 gives 0011, so only bits 0 and 1 are written. The first call marks
    // all bits as changed, giving readers a level for each wire from the start.
    const uint32_t changed = started_ ? values[port] ^ values_[port] : ~0u;
    for (int32_t bit = 0; bit < width_; ++bit) {
      if (!(changed >> bit & 1))
        continue;
      out_ += (values[port] >> bit & 1) ? '1' : '0';
      out_ += id(port * static_cast<size_t>(width_) + static_cast<size_t>(bit));
      out_ += '\n';
    }
  }
  // Without a change no stamp is written either, and last_ stays as it is.
  if (out_.empty())
    return;
  // A time is stamped once; the card's clock never goes back.
  if (!started_ || t != last_)
    out_.insert(0, "#" + std::to_string(std::max<SimTime>(t, last_)) + "\n");
  if (!append())
    return;
  // The state moves on only after a successful write. This counts the calls that wrote something,
  // including those that share the previous stamp.
  ++changes_;
  last_ = std::max<SimTime>(t, last_);
  started_ = true;
  values_ = values;
}

void VcdWriter::finish(SimTime t) {
  if (failed_ || !started_)
    return;
  // After the last change, also when the device closes at its time.
  t = std::max<SimTime>(t, last_ + 1);
  // A stamp without values: a last change at 500 and a close at 500 give "#501".
  out_ = "#" + std::to_string(t) + "\n";
  if (append())
    last_ = t;
}

// out_ at the end of the file in one write; a failed write is cut off and
// ends the recording.
bool VcdWriter::append() {
  if (writeAll(fd_.get(), out_, static_cast<off_t>(end_))) {
    end_ += out_.size();
    return true;
  }
  // Saved first, because ftruncate may overwrite errno before the message is built.
  const int error = errno;
  failed_ = true;
  [[maybe_unused]] const int cut =
      ::ftruncate(fd_.get(), static_cast<off_t>(end_));
  failure_ = "recording into " + path_ + " stopped: " + std::strerror(error) +
             "; the file holds the changes recorded before";
  // With a caller's message in use the reason is only kept in failure_.
  if (!quiet_)
    std::fprintf(stderr, "morvik_vez01: %s\n", failure_.c_str());
  return false;
}

} // namespace simcard
