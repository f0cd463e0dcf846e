// The folder that holds the monitor segments (one file per process that has
// the simulated card loaded), as the card and the monitor both see it: which
// names are segments, how a segment file is opened, and which segments are
// left over from processes that are gone and may be removed.
//
// Any local user can create files in the system's folder, so nothing here
// follows a link, opens anything but a regular file, or blocks on a FIFO,
// and a file is removed only when it is certainly a segment of this user
// whose process has ended.
#pragma once

#include <string>
#include <vector>

namespace simcard {

class SegmentFolder {
public:
  // MORVIK_VEZ01_MONITOR_DIR when set (tests point the card and the monitor
  // at a private folder), else /dev/shm, where shm_open() keeps segments.
  static std::string fromEnvironment();

  explicit SegmentFolder(std::string path) : path_(std::move(path)) {}
  const std::string &path() const { return path_; }
  std::string pathOf(const std::string &fileName) const;

  // The process id in a segment's file name (PREFIX + id, or PREFIX + id +
  // "-N"), 0 when the name is not one of a segment.
  static int pidOfName(const std::string &fileName);

  // Opens a file of the folder that should be a segment: not through a
  // link, without blocking, and only when it is a regular file. -1 with
  // errno set when it cannot (EINVAL: not a regular file).
  static int openRegular(const std::string &path, int flags);

  // Removes the file when it is a segment (this user's, of this layout and
  // size) that no live process holds: its card keeps a lock on it while the
  // process runs. True when it was removed.
  bool removeIfAbandoned(const std::string &fileName) const;
  // Removes every abandoned segment of the folder; the names removed.
  std::vector<std::string> removeAbandoned() const;

  // Whether the open file is a segment of this layout that belongs to this
  // user alone (owner-only mode) and that a running process holds.
  static bool isLiveOwnSegment(int fd);
  // The files of the folder that are such segments, in name order.
  std::vector<std::string> liveOwnSegments() const;

private:
  // Removes `path`, open as `fd`, when it is an unlocked segment of this
  // user.
  static bool removeIfUnlocked(int fd, const std::string &path);

  std::string path_;
};

} // namespace simcard
