// Reading a file that a user names: only a regular file is read, so that a
// FIFO, a device or a folder named by mistake can neither block the caller
// nor feed it without end.
#pragma once

#include <cstddef>
#include <string>

namespace simcard {

struct FileText {
  std::string text;  // the content when `error` is empty
  std::string error; // why the file could not be read, for a message
};

// Reads a whole regular file of at most maxBytes bytes. Never blocks on a
// FIFO; every read error is reported.
FileText readRegularFile(const std::string &path, size_t maxBytes);

} // namespace simcard
