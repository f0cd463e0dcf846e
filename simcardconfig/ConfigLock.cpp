#include "ConfigLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommandError.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failLock(const std::string &path, const std::string &why) {
  throw CommandError(ExitStatus::Failed,
                     "Zámek " + path + " nelze získat: " + why);
}

// Whether `descriptor` is still the file at `path`: a holder removes the
// lock file before it lets go, so a waiter may have locked a file that is
// no longer there and must try again.
bool isLinkedAt(int descriptor, const std::string &path) {
  struct stat opened {
  }, named{};
  return ::fstat(descriptor, &opened) == 0 &&
         ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

} // namespace

std::string ConfigLock::lockPath(const std::string &target) {
  const fs::path file(target);
  return (file.parent_path() / ("." + file.filename().string() + ".lock"))
      .string();
}

ConfigLock::ConfigLock(const std::string &target) : path_(lockPath(target)) {
  for (;;) {
    // No link is followed and nothing but a regular file is taken, so a
    // planted link or device cannot redirect what the lock file does.
    descriptor_ =
        ::open(path_.c_str(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (descriptor_ < 0)
      failLock(path_, std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
      ::close(descriptor_);
      descriptor_ = -1;
      failLock(path_, "není to obyčejný soubor");
    }
    int result = 0;
    do
      result = ::flock(descriptor_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int error = errno;
      ::close(descriptor_);
      descriptor_ = -1;
      failLock(path_, std::strerror(error));
    }
    if (isLinkedAt(descriptor_, path_))
      return;
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

void ConfigLock::record(const std::string &temporaryName) {
  const std::string line = temporaryName.empty() ? "" : temporaryName + "\n";
  if (::ftruncate(descriptor_, 0) != 0 ||
      ::pwrite(descriptor_, line.data(), line.size(), 0) !=
          static_cast<ssize_t>(line.size()) ||
      ::fsync(descriptor_) != 0)
    failLock(path_, std::strerror(errno));
}

std::string ConfigLock::recorded() const {
  char buffer[512];
  const ssize_t n = ::pread(descriptor_, buffer, sizeof buffer, 0);
  if (n <= 0)
    return {};
  const std::string_view text(buffer, static_cast<size_t>(n));
  const size_t end = text.find('\n');
  return end == std::string_view::npos ? std::string()
                                       : std::string(text.substr(0, end));
}

ConfigLock::~ConfigLock() {
  if (descriptor_ < 0)
    return;
  ::unlink(path_.c_str());
  ::close(descriptor_);
}
