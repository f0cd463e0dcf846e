#include "CsvWriter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <tuple>
#include <unistd.h>

namespace simcard {

CsvWriter::CsvWriter(FileDescriptor fd, std::string path,
                     RecordingLayout layout)
    : RecordingWriter(std::move(fd), std::move(path), std::move(layout)) {
  for (uint32_t code = 0; code <= MV_SAMPLE_CODE_MAX; ++code) {
    Cell &cell = cells_[code];
    cell[0] = ',';
    const float volts = static_cast<float>(this->layout().volts(code));
    const auto [end, error] =
        std::to_chars(cell.data() + 1, cell.data() + cell.size(), volts);
    cellLengths_[code] = static_cast<uint8_t>(end - cell.data());
  }
}

CsvWriter::~CsvWriter() { flush(); }

std::string CsvWriter::header(const RecordingLayout &layout) {
  std::string text = "time";
  for (uint32_t c = 0; c < layout.channels; ++c)
    text += "," + (c < layout.names.size() ? layout.names[c]
                                           : "A" + std::to_string(c));
  return text + "\n";
}

RecordingWriter::Holds CsvWriter::holds(int fd, const RecordingLayout *layout) {
  char head[4096];
  ssize_t n;
  do
    n = ::pread(fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  const std::string text(head, n > 0 ? static_cast<size_t>(n) : 0);
  const std::string line = text.substr(0, text.find('\n') + 1);
  // A recording's header: "time," and channel names, nothing but them.
  if (line.rfind("time,", 0) != 0 || line.back() != '\n')
    return Holds::Other;
  if (layout && line == header(*layout))
    return Holds::SameLayout;
  return Holds::OtherLayout;
}

bool CsvWriter::start() {
  const std::string text = header(layout());
  if (!writeAll(fd(), text.data(), text.size(), 0))
    return false;
  end_ = text.size();
  return true;
}

namespace {

// "00" to "99", for two digits at a time.
constexpr auto kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char *putPair(char *to, uint32_t value) {
  std::memcpy(to, &kPairs[2 * value], 2);
  return to + 2;
}

} // namespace

// The time of row `frame` in nanoseconds, the nearest whole one. At a
// whole rate it is worked out exactly in integers, and from one row to the
// next by adding the period's quotient and remainder (a division per write,
// not per row); at another rate from the period in floating point.
uint64_t CsvWriter::timeOf(uint64_t frame) {
  const double rate = layout().rate > 0 ? layout().rate : 1.0;
  if (rate != std::floor(rate) || rate > 1e9)
    return static_cast<uint64_t>(
        std::llround(static_cast<double>(frame) * 1e9 / rate));
  const auto whole = static_cast<uint64_t>(rate);
  if (frame != nextFrame_ || frame == 0) {
    // (frame * 1e9 + whole / 2) / whole, without overflow.
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(frame) * 1000000000u + whole / 2;
    timeNs_ = static_cast<uint64_t>(scaled / whole);
    remainder_ = static_cast<uint64_t>(scaled % whole);
  } else {
    timeNs_ += 1000000000u / whole;
    remainder_ += 1000000000u % whole;
    if (remainder_ >= whole) {
      ++timeNs_;
      remainder_ -= whole;
    }
  }
  nextFrame_ = frame + 1;
  return timeNs_;
}

// The time of a row: seconds, a point and nine decimals. The seconds'
// digits change once a second of rows, so they are kept.
char *CsvWriter::putTime(char *to, uint64_t frame) {
  const uint64_t ns = timeOf(frame);
  const uint64_t seconds = ns / 1000000000u;
  if (seconds != seconds_ || secondsLength_ == 0) {
    const auto [end, error] =
        std::to_chars(secondsText_.data(),
                      secondsText_.data() + secondsText_.size(), seconds);
    secondsLength_ = static_cast<uint8_t>(end - secondsText_.data());
    seconds_ = seconds;
  }
  std::memcpy(to, secondsText_.data(), secondsText_.size());
  to += secondsLength_;
  auto rest = static_cast<uint32_t>(ns - seconds * 1000000000u);
  *to++ = '.';
  *to++ = static_cast<char>('0' + rest / 100000000u);
  rest %= 100000000u;
  to = putPair(to, rest / 1000000u);
  to = putPair(to, rest / 10000u % 100u);
  to = putPair(to, rest / 100u % 100u);
  return putPair(to, rest % 100u);
}

// Rows are made in a buffer kept between writes, each piece copied whole
// (a cell's fixed size, then moved on by its length), so that a row costs
// a few stores rather than a string's checks for every piece.
bool CsvWriter::writeFrames(const uint16_t *codes, size_t frames) {
  const uint32_t channels = layout().channels;
  const size_t rowBytes =
      kSecondsBytes + 10 + channels * std::tuple_size_v<Cell> + 1;
  if (rows_.size() < frames * rowBytes)
    rows_.resize(frames * rowBytes);
  char *to = rows_.data();
  for (size_t k = 0; k < frames; ++k) {
    to = putTime(to, frames_ + k);
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t code =
          std::min<uint32_t>(codes[k * channels + c], MV_SAMPLE_CODE_MAX);
      std::memcpy(to, cells_[code].data(), std::tuple_size_v<Cell>);
      to += cellLengths_[code];
    }
    *to++ = '\n';
  }
  const size_t bytes = static_cast<size_t>(to - rows_.data());
  if (!writeAll(fd(), rows_.data(), bytes, static_cast<off_t>(end_)))
    return false;
  end_ += bytes;
  frames_ += frames;
  return true;
}

void CsvWriter::cut() {
  rows_ = {};
  [[maybe_unused]] const int cut = ::ftruncate(fd(), static_cast<off_t>(end_));
}

} // namespace simcard
