#include "CsvWriter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace simcard {

CsvWriter::CsvWriter(FileDescriptor fd, std::string path,
                     RecordingLayout layout)
    : RecordingWriter(std::move(fd), std::move(path), std::move(layout)) {
  for (uint32_t code = 0; code <= MV_SAMPLE_CODE_MAX; ++code) {
    std::array<char, 24> &cell = cells_[code];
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

// The time of a row from its number, exactly in nanoseconds: seconds, a
// point and nine decimals.
void CsvWriter::putTime(uint64_t frame) {
  const double rate = layout().rate > 0 ? layout().rate : 1.0;
  const uint64_t ns = static_cast<uint64_t>(
      std::llround(static_cast<double>(frame) * 1e9 / rate));
  char digits[32];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, ns / 1000000000u);
  out_.append(digits, end);
  char fraction[10] = {'.'};
  uint64_t rest = ns % 1000000000u;
  for (int i = 9; i >= 1; --i, rest /= 10)
    fraction[i] = static_cast<char>('0' + rest % 10);
  out_.append(fraction, sizeof fraction);
}

bool CsvWriter::writeFrames(const uint16_t *codes, size_t frames) {
  const uint32_t channels = layout().channels;
  out_.clear();
  for (size_t k = 0; k < frames; ++k) {
    putTime(frames_ + k);
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t code =
          std::min<uint32_t>(codes[k * channels + c], MV_SAMPLE_CODE_MAX);
      out_.append(cells_[code].data(), cellLengths_[code]);
    }
    out_ += '\n';
  }
  if (!writeAll(fd(), out_.data(), out_.size(), static_cast<off_t>(end_)))
    return false;
  end_ += out_.size();
  frames_ += frames;
  return true;
}

void CsvWriter::cut() {
  out_ = {};
  [[maybe_unused]] const int cut = ::ftruncate(fd(), static_cast<off_t>(end_));
}

} // namespace simcard
