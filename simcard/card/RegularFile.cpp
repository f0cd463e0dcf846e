#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace simcard {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

FileText failure(const std::string &reason) { return {{}, reason}; }

std::string systemError(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

FileText readRegularFile(const std::string &path, size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for
  // one for ever. It changes nothing for a regular file.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0)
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

} // namespace simcard
