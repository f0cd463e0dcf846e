#include "SegmentDirectory.h"

#include "card/RegularFile.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sstream>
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
  // Read with plain read(): the process may end while its file is read,
  // and a stream buffer reports that error as an exception.
  const std::string stat =
      simcard::readRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096)
          .text;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return false;
  std::istringstream fields(stat.substr(close + 2));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X")
    return false; // killed, only waiting for its parent
  std::string field;
  for (int n = 4; n <= 22 && fields >> field; ++n) {
  }
  return startTicks == 0 ||
         std::strtoull(field.c_str(), nullptr, 10) == startTicks;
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
