// An exclusive lock on a configuration file's lock file, held from reading
// the file to replacing it, so that concurrent commands change the file one
// after another and none of their changes is lost.
#pragma once

#include <string>

class ConfigLock {
public:
  // Waits until this process holds the lock for the file at `target` (the
  // file itself, links resolved). The lock file lies beside it and exists
  // only while someone holds the lock. Throws CommandError.
  explicit ConfigLock(const std::string &target);
  ~ConfigLock();
  ConfigLock(const ConfigLock &) = delete;
  ConfigLock &operator=(const ConfigLock &) = delete;

  // ".NAME.lock" beside the file NAME.
  static std::string lockPath(const std::string &target);

private:
  std::string path_;
  int descriptor_ = -1;
};
