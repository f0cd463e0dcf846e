#include "SegmentFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MonitorLayout.h"

namespace simcard {

namespace ml = monitorlayout;

namespace {

struct DirCloser {
  void operator()(DIR *d) const { ::closedir(d); }
};

bool allDigits(const std::string &text) {
  // Nine digits at most keep std::stoi() within a 32-bit int, and refusing a leading zero leaves 0
  // free to mean "not a segment".
  return !text.empty() && text.size() <= 9 && text[0] != '0' &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Whether the open file starts as a segment of this layout does.
bool hasSegmentHeader(int fd) {
  char head[16];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
    return false;
  uint32_t version = 0;
  uint32_t bytes = 0;
  std::memcpy(&version, head + offsetof(ml::Segment, version), sizeof version);
  std::memcpy(&bytes, head + offsetof(ml::Segment, segmentBytes), sizeof bytes);
  return std::memcmp(head, ml::kMagic, sizeof ml::kMagic) == 0 &&
         version == ml::kVersion && bytes == sizeof(ml::Segment);
}

} // namespace

std::string SegmentFolder::fromEnvironment() {
  const char *folder = std::getenv("MORVIK_VEZ01_MONITOR_DIR");
  return folder && *folder ? std::string(folder) : std::string("/dev/shm");
}

std::string SegmentFolder::pathOf(const std::string &fileName) const {
  return path_ + "/" + fileName;
}

int SegmentFolder::pidOfName(const std::string &fileName) {
  const std::string prefix = ml::kNamePrefix;
  if (fileName.rfind(prefix, 0) != 0)
    return 0;
  const std::string rest = fileName.substr(prefix.size());
  const size_t dash = rest.find('-');
  // Without a dash, substr(0, npos) takes the whole rest. After the prefix, "123-4" gives 123,
  // while "123-" is refused because its suffix is empty.
  const std::string digits = rest.substr(0, dash);
  if (!allDigits(digits) ||
      (dash != std::string::npos && !allDigits(rest.substr(dash + 1))))
    return 0;
  return std::stoi(digits);
}

int SegmentFolder::openRegular(const std::string &path, int flags) {
  const int fd = ::open(path.c_str(),
                        flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close(), which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool SegmentFolder::removeIfAbandoned(const std::string &fileName) const {
  if (pidOfName(fileName) == 0)
    return false;
  const std::string path = pathOf(fileName);
  const int fd = openRegular(path, O_RDONLY);
  if (fd < 0)
    return false;
  const bool removed = removeIfUnlocked(fd, path);
  // Closing drops the lock taken on the way.
  ::close(fd);
  return removed;
}

bool SegmentFolder::removeIfUnlocked(int fd, const std::string &path) {
  struct stat st {};
  // A file with a second hard link is left alone, and so is one of another size, before its header
  // is read or its lock tried.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      st.st_size != sizeof(ml::Segment) || !hasSegmentHeader(fd))
    return false;
  // The card holds the lock while its process runs, in whatever process-id
  // namespace; the system drops it when the process ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return false;
  // Still the same file under that name (a new card may have replaced it).
  struct stat now {};
  // The lock belongs to the open file, not to its name, so device and inode must match before the
  // name is unlinked. The lock is still held here, as the caller closes fd afterwards.
  return ::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino && ::unlink(path.c_str()) == 0;
}

std::vector<std::string> SegmentFolder::removeAbandoned() const {
  std::vector<std::string> removed;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path_.c_str()));
  if (!dir)
    return removed;
  // Entries such as "." and ".." fail the name test. The entry stays valid until the next
  // readdir(), so its name can be kept after the unlink.
  while (const dirent *e = ::readdir(dir.get())) {
    if (removeIfAbandoned(e->d_name))
      removed.push_back(e->d_name);
  }
  return removed;
}

bool SegmentFolder::isLiveOwnSegment(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size != sizeof(ml::Segment) ||
      !hasSegmentHeader(fd))
    return false;
  // A shared lock is refused while the card holds its exclusive one.
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

std::vector<std::string> SegmentFolder::liveOwnSegments() const {
  std::vector<std::string> found;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path_.c_str()));
  if (!dir)
    return found;
  while (const dirent *e = ::readdir(dir.get())) {
    if (pidOfName(e->d_name) == 0)
      continue;
    const std::string path = pathOf(e->d_name);
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
      continue;
    if (isLiveOwnSegment(fd))
      found.push_back(path);
    ::close(fd);
  }
  std::sort(found.begin(), found.end());
  return found;
}

} // namespace simcard
