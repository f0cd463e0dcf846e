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

  // The name of the temporary file a change is about to make beside the
  // file, kept in the lock file until the change is done. A command that
  // is killed leaves the lock file with the name in it, and the next
  // holder removes that file and no other (see recorded()). Throws
  // CommandError.
  void record(const std::string &temporaryName);
  // The name that the last holder recorded; empty when none.
  std::string recorded() const;

private:
  std::string path_;
  int descriptor_ = -1;
};
