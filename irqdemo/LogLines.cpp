#include "LogLines.h"

#include <algorithm>

LogLines::LogLines(qsizetype chunkBytes)
    : chunkBytes_(std::max<qsizetype>(chunkBytes, 1)) {}

void LogLines::append(QStringView line) {
  // An ASCII line, as interrupt lines are, is its own UTF-8: it is copied
  // into the chunk as it is, without a converted copy of its own.
  const bool ascii = std::all_of(line.begin(), line.end(),
                                 [](QChar c) { return c.unicode() < 0x80; });
  const QByteArray utf8 = ascii ? QByteArray() : line.toUtf8();
  const qsizetype bytes = ascii ? line.size() : utf8.size();
  // A line that does not fit in the rest of the last chunk starts a new
  // one, reserved at once so that appending to it never reallocates.
  if (chunks_.empty() ||
      chunks_.back().capacity() - chunks_.back().size() < bytes) {
    QByteArray chunk;
    chunk.reserve(std::max(chunkBytes_, bytes));
    chunks_.push_back(std::move(chunk));
  }
  QByteArray &chunk = chunks_.back();
  places_.push_back({uint32_t(chunks_.size() - 1), uint32_t(chunk.size())});
  if (!ascii) {
    chunk.append(utf8.constData(), utf8.size());
    return;
  }
  for (QChar c : line)
    chunk.append(char(c.unicode()));
}

void LogLines::clear() {
  // Fresh containers, not emptied ones, so that the memory goes back.
  chunks_ = std::vector<QByteArray>();
  places_ = std::deque<Place>();
}

qsizetype LogLines::byteLength(qsizetype line) const {
  const Place place = places_[size_t(line)];
  const bool lastOfChunk =
      line + 1 == size() || places_[size_t(line + 1)].chunk != place.chunk;
  const qsizetype end = lastOfChunk ? chunks_[place.chunk].size()
                                    : places_[size_t(line + 1)].offset;
  return end - place.offset;
}

const char *LogLines::data(qsizetype line) const {
  const Place place = places_[size_t(line)];
  return chunks_[place.chunk].constData() + place.offset;
}

QString LogLines::text(qsizetype line) const {
  return QString::fromUtf8(data(line), byteLength(line));
}

QString LogLines::joined(qsizetype first, qsizetype last) const {
  qsizetype bytes = 0;
  for (qsizetype line = first; line <= last; ++line)
    bytes += byteLength(line) + 1;
  QByteArray utf8;
  utf8.reserve(bytes);
  for (qsizetype line = first; line <= last; ++line) {
    if (line > first)
      utf8.append('\n');
    utf8.append(data(line), byteLength(line));
  }
  return QString::fromUtf8(utf8);
}
