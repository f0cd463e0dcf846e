/*
 * Grows a zip archive in place. addEntry gathers an entry's bytes in out_ and its directory record
 * in central_; writeOut puts the directory and end record behind them and writes it all at end_,
 * over the previous directory. end_ moves only after a write that succeeds, and writeFrames takes
 * back its records and counts after one that fails, so that cut can still close the archive after
 * the last complete entries.
 */
#include "SessionWriter.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <zlib.h>

#include "SessionArchive.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

// The fixed bytes of each zip record, without the name. They have to match what addEntry and
// writeOut put out, as roomFrames and cut count with them.
constexpr uint32_t kLocalHeader = 30;
constexpr uint32_t kCentralRecord = 46;
constexpr uint32_t kEndRecord = 22;
// The entry count is stored in 16 bits and offsets in 32; beyond these limits the fields would
// lose their high bits.
constexpr uint32_t kMaxEntries = 0xFFFF;
constexpr uint64_t kMaxArchiveBytes = 0xFFFFFFFFull;
// The longest entry name a chunk can have: "analog-1-NN-MMMMM".
constexpr uint32_t kMaxChunkName = 24;

void put16(std::vector<unsigned char> &to, uint32_t v) {
  to.push_back(static_cast<unsigned char>(v));
  to.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char> &to, uint32_t v) {
  put16(to, v & 0xFFFF);
  put16(to, v >> 16);
}

void putText(std::vector<unsigned char> &to, const std::string &text) {
  to.insert(to.end(), text.begin(), text.end());
}

std::string chunkName(uint32_t channel, uint32_t chunk) {
  return "analog-1-" + std::to_string(channel + 1) + "-" +
         std::to_string(chunk);
}

} // namespace

SessionWriter::SessionWriter(FileDescriptor fd, std::string path,
                             RecordingLayout layout)
    : RecordingWriter(std::move(fd), std::move(path), std::move(layout)) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds are kept in steps of two: 13:45:30 packs as 13 << 11 | 45 << 5 | 15.
  dosTime_ = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                   (local.tm_sec / 2));
  // Years count from 1980 here but from 1900 in tm_year, so 2024 gives 44; an earlier clock is
  // held at 1980.
  dosDate_ = static_cast<uint16_t>(((std::max(local.tm_year, 80) - 80) << 9) |
                                   ((local.tm_mon + 1) << 5) | local.tm_mday);
  volts_.resize(MV_SAMPLE_CODE_MAX + 1);
  for (uint32_t code = 0; code < volts_.size(); ++code)
    volts_[code] = static_cast<float>(this->layout().volts(code));
}

// Has to happen here: once the base's destructor runs, virtual calls no longer reach this class's
// overrides.
SessionWriter::~SessionWriter() { flush(); }

std::string SessionWriter::metadata(const RecordingLayout &layout) {
  std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\n"
                     "samplerate=" +
                     std::to_string(layout.wholeRate()) +
                     "\ntotal analog=" + std::to_string(layout.channels) + "\n";
  for (uint32_t c = 0; c < layout.channels; ++c)
    text +=
        "analog" + std::to_string(c + 1) + "=" +
        (c < layout.names.size() ? layout.names[c] : "A" + std::to_string(c)) +
        "\n";
  return text;
}

RecordingWriter::Holds SessionWriter::holds(int fd,
                                            const RecordingLayout *layout) {
  try {
    SessionArchive archive(fd, "");
    if (!archive.has("version") || !archive.has("metadata"))
      return Holds::Other;
    // Layouts are compared by their metadata text, byte for byte, so changing what metadata()
    // writes makes existing files count as OtherLayout. The voltage range is not in that text and
    // is not compared.
    if (layout && archive.entry("metadata") == metadata(*layout))
      return Holds::SameLayout;
    return Holds::OtherLayout;
  } catch (const std::exception &) {
    return Holds::Other;
  }
}

bool SessionWriter::start() {
  out_.clear();
  addEntry("version", "2", 1);
  const std::string meta = metadata(layout());
  addEntry("metadata", meta.data(), meta.size());
  return writeOut();
}

void SessionWriter::addEntry(const std::string &name, const void *data,
                             size_t bytes) {
  const uint32_t crc = static_cast<uint32_t>(
      ::crc32(0, static_cast<const Bytef *>(data), static_cast<uInt>(bytes)));
  const uint64_t offset = end_ + out_.size();
  // The local header and the directory record share this run of fields. Stored data makes the
  // compressed and the full size equal.
  const auto header = [&](std::vector<unsigned char> &to) {
    put16(to, 10); // version needed: stored entries
    put16(to, 0);  // flags
    put16(to, 0);  // stored
    put16(to, dosTime_);
    put16(to, dosDate_);
    put32(to, crc);
    put32(to, static_cast<uint32_t>(bytes));
    put32(to, static_cast<uint32_t>(bytes));
    put16(to, static_cast<uint32_t>(name.size()));
    put16(to, 0); // extra field
  };
  put32(out_, 0x04034b50);
  header(out_);
  putText(out_, name);
  const auto *p = static_cast<const unsigned char *>(data);
  out_.insert(out_.end(), p, p + bytes);

  put32(central_, 0x02014b50);
  put16(central_, (3 << 8) | 20); // made on Unix, zip 2.0
  header(central_);
  put16(central_, 0);              // comment
  put16(central_, 0);              // disk
  put16(central_, 0);              // internal attributes
  put32(central_, 0100644u << 16); // a regular file, rw-r--r--
  put32(central_, static_cast<uint32_t>(offset));
  putText(central_, name);
  ++entries_;
}

bool SessionWriter::writeOut() {
  // Taken before the directory is appended. With end_ at 100, 50 bytes of entries and an 80-byte
  // directory, 152 bytes go to offset 100 and end_ becomes 150, where the next write replaces that
  // directory.
  const size_t entryBytes = out_.size();
  out_.insert(out_.end(), central_.begin(), central_.end());
  put32(out_, 0x06054b50);
  put16(out_, 0); // this disk
  put16(out_, 0); // the directory's disk
  put16(out_, entries_);
  put16(out_, entries_);
  put32(out_, static_cast<uint32_t>(central_.size()));
  put32(out_, static_cast<uint32_t>(end_ + entryBytes));
  put16(out_, 0); // comment
  if (!writeAll(fd(), out_.data(), out_.size(), static_cast<off_t>(end_)))
    return false;
  end_ += entryBytes;
  return true;
}

bool SessionWriter::writeFrames(const uint16_t *codes, size_t frames) {
  const uint32_t channels = layout().channels;
  const size_t centralBefore = central_.size();
  const uint32_t entriesBefore = entries_;
  out_.clear();
  channel_.resize(frames);
  ++chunks_;
  for (uint32_t c = 0; c < channels; ++c) {
    // Codes come interleaved by frame: with 2 channels, frame 3 of channel 1 is codes[7], counting
    // from 0. The clamp keeps the lookup inside volts_.
    for (size_t k = 0; k < frames; ++k)
      channel_[k] = volts_[std::min<uint32_t>(codes[k * channels + c],
                                              MV_SAMPLE_CODE_MAX)];
    // Floats are little-endian, as the machine's own.
    addEntry(chunkName(c, chunks_), channel_.data(), frames * sizeof(float));
  }
  if (writeOut())
    return true;
  // Kept so that the caller finds the write's own error, whatever the steps below do to errno.
  const int error = errno;
  central_.resize(centralBefore);
  entries_ = entriesBefore;
  --chunks_;
  errno = error;
  return false;
}

// The directory as it was, after the entries that were complete, and the
// rest cut off.
void SessionWriter::cut() {
  // With out_ empty, writeOut writes just the directory and end record, and end_ stays where it
  // is.
  out_.clear();
  channel_ = {};
  [[maybe_unused]] const bool written = writeOut();
  [[maybe_unused]] const int cut = ::ftruncate(
      fd(), static_cast<off_t>(end_ + central_.size() + kEndRecord));
}

uint64_t SessionWriter::roomFrames() const {
  const uint32_t channels = layout().channels;
  // A write takes one entry per channel: with 65534 entries and 2 channels, no further write fits.
  if (entries_ + channels > kMaxEntries)
    return 0;
  // A name is stored twice, in the local header and in the directory, so each channel may cost 30
  // + 46 + 48 = 124 bytes besides its samples.
  const uint64_t overhead =
      end_ + central_.size() + kEndRecord +
      uint64_t{channels} * (kLocalHeader + kCentralRecord + 2 * kMaxChunkName);
  if (overhead >= kMaxArchiveBytes)
    return 0;
  return (kMaxArchiveBytes - overhead) / (uint64_t{channels} * sizeof(float));
}

} // namespace simcard
