#include "SegmentDirectory.h"

#include "card/ProcessStat.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/mman.h>

namespace {

struct DirCloser {
  void operator()(DIR *d) const { ::closedir(d); }
};

} // namespace

SegmentDirectory::SegmentDirectory(std::string folder)
    : folder_(std::move(folder)) {}

int SegmentDirectory::pidOfName(const std::string &fileName) {
  const std::string prefix = monitorlayout::kNamePrefix;
  if (fileName.rfind(prefix, 0) != 0)
    return 0;
  const std::string digits = fileName.substr(prefix.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(digits);
}

bool SegmentDirectory::processAlive(int pid, uint64_t startTicks) {
  const auto stat = simcard::readProcessStat(std::to_string(pid));
  // A zombie was killed and only waits for its parent.
  if (!stat || stat->state == 'Z' || stat->state == 'X')
    return false;
  return startTicks == 0 || stat->startTicks == startTicks;
}

std::vector<SegmentDirectory::Entry> SegmentDirectory::scan() {
  removed_.clear();
  std::vector<Entry> entries;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder_.c_str()));
  if (!dir)
    return entries;
  while (const dirent *e = ::readdir(dir.get())) {
    const std::string fileName = e->d_name;
    const int pid = pidOfName(fileName);
    if (pid == 0)
      continue;
    Entry entry;
    entry.segment = "/" + fileName;
    entry.pid = pid;
    SegmentReader reader;
    const bool valid = reader.open(entry.segment);
    const bool mismatch = valid && reader.pid() != pid;
    if (!processAlive(pid, valid && !mismatch ? reader.startTicks() : 0)) {
      if (::shm_unlink(entry.segment.c_str()) == 0)
        removed_.push_back(entry.segment);
      continue;
    }
    if (!valid)
      entry.error = reader.error();
    else if (mismatch)
      entry.error = "segment names another process";
    else if (auto devices = reader.devices())
      entry.devices = *devices;
    else
      entry.error = reader.error();
    entry.program = valid ? reader.program() : std::string();
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry &a, const Entry &b) { return a.pid < b.pid; });
  return entries;
}
