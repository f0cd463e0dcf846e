/*
 * Turns a folder of segment files into a sorted list: abandoned files are removed first, then
 * names that yield a process id are filtered by owner and opened, each with its own reader. A file
 * that fails to open or list its devices still gets an entry, carrying the reader's error. The
 * list of removed paths covers the latest scan only.
 */
#include "SegmentDirectory.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
  void operator()(DIR *d) const { ::closedir(d); }
};

} // namespace

SegmentDirectory::SegmentDirectory(std::string folder)
    : folder_(std::move(folder)) {}

std::vector<SegmentDirectory::Entry> SegmentDirectory::scan() {
  removed_.clear();
  for (const std::string &name : folder_.removeAbandoned())
    removed_.push_back(folder_.pathOf(name));
  std::vector<Entry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_.path().c_str()));
  if (!dir)
    return entries;
  while (const dirent *e = ::readdir(dir.get())) {
    const int pid = simcard::SegmentFolder::pidOfName(e->d_name);
    if (pid == 0)
      continue;
    Entry entry;
    entry.segment = folder_.pathOf(e->d_name);
    entry.pid = pid;
    // Other users' files are neither readable nor this monitor's concern.
    struct stat st {};
    // lstat() does not follow links, so a link is judged by its own owner.
    if (::lstat(entry.segment.c_str(), &st) != 0 || st.st_uid != ::geteuid())
      continue;
    SegmentReader reader;
    if (!reader.open(entry.segment)) {
      entry.error = reader.error();
    } else if (auto devices = reader.devices()) {
      // The header's process id replaces the one taken from the name.
      entry.pid = reader.pid();
      entry.program = reader.program();
      entry.devices = *devices;
    } else {
      entry.error = reader.error();
    }
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
    return a.pid != b.pid ? a.pid < b.pid : a.segment < b.segment;
  });
  return entries;
}
