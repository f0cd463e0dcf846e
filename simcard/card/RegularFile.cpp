#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace simcard {

namespace {

FileText failure(const std::string &reason) { return {{}, reason}; }

std::string systemError(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

const char *const kLinkRefused =
    "is a symbolic link (the card writes only a file named itself, never "
    "through a link)";

// Why an existing file (as lstat() or fstat() describe it) is not written;
// empty when it may be.
std::string kindProblem(const struct stat &info) {
  if (S_ISLNK(info.st_mode))
    return kLinkRefused;
  if (S_ISDIR(info.st_mode))
    return "is a folder, not a file";
  if (!S_ISREG(info.st_mode))
    return "is not a regular file (a FIFO, a device or a socket)";
  // Root may write anything; a file without any write permission is still
  // meant to stay as it is.
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return "is read-only";
  return {};
}

WritableFile refused(const std::string &reason) {
  WritableFile result;
  result.error = reason;
  return result;
}

// Why a file could not be made at `path`; empty when it could.
std::string folderProblem(const std::string &path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty())
    folder = ".";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    return errno == ENOENT
               ? std::string("cannot be made: its folder does not exist")
               : systemError("cannot be made");
  if (!S_ISDIR(info.st_mode))
    return "cannot be made: its folder is not a folder";
  if (::access(folder.c_str(), W_OK) != 0)
    return systemError("cannot be made");
  return {};
}

} // namespace

FileText readRegularFile(const std::string &path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for
  // one for ever. It changes nothing for a regular file.
  const FileDescriptor fd(
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.isOpen())
    return failure(systemError("cannot be opened"));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return failure(systemError("cannot be examined"));
  if (S_ISDIR(info.st_mode))
    return failure("is a folder, not a file");
  if (!S_ISREG(info.st_mode))
    return failure("is not a regular file (a FIFO, a device or a socket)");
  if (static_cast<unsigned long long>(info.st_size) > maxBytes)
    return failure("is larger than " + std::to_string(maxBytes) + " bytes");
  FileText result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failure(systemError("cannot be read"));
    if (n == 0)
      return result;
    // A file that grows while it is read is held to the same limit.
    if (result.text.size() + static_cast<size_t>(n) > maxBytes)
      return failure("is larger than " + std::to_string(maxBytes) + " bytes");
    result.text.append(buffer, static_cast<size_t>(n));
  }
}

WritableFile openWritableFile(const std::string &path, int flags) {
  // Looked at before it is opened: opening a device can do things of its
  // own (a tape rewinds), and a refused kind gets its own reason.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (std::string problem = kindProblem(info); !problem.empty())
      return refused(problem);
  } else if (errno != ENOENT) {
    return refused(systemError("cannot be examined"));
  }
  // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put in its place since it
  // was looked at is neither followed nor waited on.
  FileDescriptor fd(::open(path.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK |
                               O_NOCTTY | O_CLOEXEC | flags,
                           0666));
  if (!fd.isOpen())
    return refused(errno == ELOOP ? std::string(kLinkRefused)
                                  : systemError("cannot be opened"));
  if (::fstat(fd.get(), &info) != 0)
    return refused(systemError("cannot be examined"));
  if (std::string problem = kindProblem(info); !problem.empty())
    return refused(problem);
  WritableFile result;
  result.fd = std::move(fd);
  result.size = info.st_size;
  return result;
}

std::string writableFileProblem(const std::string &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? folderProblem(path)
                           : systemError("cannot be examined");
  if (std::string problem = kindProblem(info); !problem.empty())
    return problem;
  if (::access(path.c_str(), R_OK | W_OK) != 0)
    return systemError("cannot be opened");
  return {};
}

bool writeAllAt(int fd, const void *data, size_t bytes, off_t at) {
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

} // namespace simcard
