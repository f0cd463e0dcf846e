// The files a user names to the card. Only a regular file is read or
// written, so that a FIFO, a device or a folder named by mistake can
// neither block the caller, nor feed it without end, nor be written over.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

#include "FileDescriptor.h"

namespace simcard {

struct FileText {
  std::string text;  // the content when `error` is empty
  std::string error; // why the file could not be read, for a message
};

// Reads a whole regular file of at most maxBytes bytes. Never blocks on a
// FIFO; every read error is reported.
FileText readRegularFile(const std::string &path, size_t maxBytes);

struct WritableFile {
  FileDescriptor fd; // open for reading and writing when `error` is empty
  off_t size = 0;    // its size when it was opened
  std::string error; // why it is not written, for a message
};

// Opens a file that the card writes (the journal, a recording) for reading
// and writing, and makes it when it is missing. Only a regular file that may
// be written is kept: a FIFO, a device, a socket, a folder, a symbolic link
// (never followed: the file itself must be named) and a file without any
// write permission (also for root, who could write it) are refused. Opening
// never blocks. `flags` adds open() flags, e.g. O_APPEND.
WritableFile openWritableFile(const std::string &path, int flags = 0);

// Why openWritableFile() would refuse `path`, found without opening or
// making it (for a setting being made); empty when it would open it.
std::string writableFileProblem(const std::string &path);

// pwrite() of all `bytes` at offset `at`, again after an interruption;
// false with errno set when it fails (ENOSPC for a write that takes nothing).
bool writeAllAt(int fd, const void *data, size_t bytes, off_t at);

} // namespace simcard
