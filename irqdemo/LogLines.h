// The lines of a log that only grows, stored so that appending a line costs
// the same whether the log holds ten lines or ten million.
//
// A single growing buffer would have to be copied whole each time it
// outgrows its memory: at a million lines that is tens of megabytes copied
// in one append, a stall of tens of milliseconds for the thread that
// appends (the window's thread, which must keep answering). Here the text
// goes into fixed-size chunks as UTF-8, a line never split between two, and
// the index of where each line lies grows in small blocks; a full chunk or
// block is never moved again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <deque>
#include <vector>

class LogLines {
public:
  static constexpr qsizetype kDefaultChunkBytes = qsizetype{1} << 20;

  // chunkBytes: the size of one chunk of text; a longer line gets a chunk
  // of its own.
  explicit LogLines(qsizetype chunkBytes = kDefaultChunkBytes);

  void append(QStringView line);
  // Forgets every line and hands the memory back.
  void clear();

  qsizetype size() const { return qsizetype(places_.size()); }
  bool isEmpty() const { return places_.empty(); }
  // The line's length in bytes of UTF-8.
  qsizetype byteLength(qsizetype line) const;
  QString text(qsizetype line) const;
  // Lines first to last, joined with '\n'.
  QString joined(qsizetype first, qsizetype last) const;

private:
  // Where a line starts: its chunk and its offset in that chunk. It ends
  // where the next line of its chunk starts, or with the chunk's text.
  struct Place {
    uint32_t chunk;
    uint32_t offset;
  };

  const char *data(qsizetype line) const;

  qsizetype chunkBytes_;
  std::vector<QByteArray> chunks_;
  std::deque<Place> places_;
};
