#include "PlugRequester.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "FileDescriptor.h"
#include "MonitorLayout.h"
#include "SegmentFolder.h"
#include "morvik_vez01.h"

namespace simcard {

namespace ml = monitorlayout;

namespace {

constexpr size_t kFirstPage = 4096;
constexpr auto kPoll = std::chrono::milliseconds(2);

template <class T> bool readAt(int fd, T &value, size_t offset) {
  return ::pread(fd, &value, sizeof value, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(sizeof value);
}

template <class T> bool writeAt(int fd, const T &value, size_t offset) {
  return ::pwrite(fd, &value, sizeof value, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(sizeof value);
}

constexpr size_t plugAt(size_t member) {
  return offsetof(ml::Segment, plug) + member;
}

// Requesters take turns: an open file description lock on the bytes of
// `posted`, dropped when the descriptor closes.
bool takeTurn(int fd) {
  struct flock turn {};
  turn.l_type = F_WRLCK;
  turn.l_whence = SEEK_SET;
  turn.l_start = static_cast<off_t>(plugAt(offsetof(ml::PlugRequest, posted)));
  turn.l_len = sizeof(uint64_t);
  while (::fcntl(fd, F_OFD_SETLKW, &turn) != 0) {
    if (errno != EINTR)
      return false;
  }
  return true;
}

// Bumps the ticket the card's publishing thread sleeps on and wakes it, as
// a monitor that begins to watch does. Writing goes through pwrite(); the
// futex needs the page mapped, only looked up by the kernel.
void wakeCard(int fd) {
  const size_t ticketAt = offsetof(ml::Segment, watchTicket);
  uint32_t ticket = 0;
  if (!readAt(fd, ticket, ticketAt) || !writeAt(fd, ticket + 1, ticketAt))
    return;
  void *page = ::mmap(nullptr, kFirstPage, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED)
    return;
  ::syscall(SYS_futex, static_cast<char *>(page) + ticketAt, FUTEX_WAKE,
            INT_MAX, nullptr, nullptr, 0);
  ::munmap(page, kFirstPage);
}

} // namespace

int32_t PlugRequester::request(const std::string &segmentPath,
                               const std::string &name, bool plugIn) {
  if (name.empty() || name.size() >= ml::kNameBytes ||
      name.find('\0') != std::string::npos)
    return MV_ERR_INVALID_ARGUMENT;
  const FileDescriptor fd(SegmentFolder::openRegular(segmentPath, O_RDWR));
  if (fd.get() < 0 || !SegmentFolder::isLiveOwnSegment(fd.get()) ||
      !takeTurn(fd.get()))
    return MV_ERR_NOT_RUNNING;
  uint64_t posted = 0;
  uint64_t done = 0;
  if (!readAt(fd.get(), posted, plugAt(offsetof(ml::PlugRequest, posted))) ||
      !readAt(fd.get(), done, plugAt(offsetof(ml::PlugRequest, done))))
    return MV_ERR_NOT_RUNNING;
  // After a requester that gave up waiting, posted is ahead of done.
  const uint64_t ticket = std::max(posted, done) + 1;
  char text[ml::kNameBytes] = {};
  name.copy(text, name.size());
  const uint32_t action = plugIn ? ml::kReplug : ml::kUnplug;
  // The request first, the ticket that posts it last.
  if (!writeAt(fd.get(), action, plugAt(offsetof(ml::PlugRequest, action))) ||
      !writeAt(fd.get(), text, plugAt(offsetof(ml::PlugRequest, name))) ||
      !writeAt(fd.get(), ticket, plugAt(offsetof(ml::PlugRequest, posted))))
    return MV_ERR_NOT_RUNNING;
  wakeCard(fd.get());
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPoll);
    if (!readAt(fd.get(), done, plugAt(offsetof(ml::PlugRequest, done))))
      return MV_ERR_NOT_RUNNING;
    if (done != ticket)
      continue;
    int32_t result = MV_ERR_INTERNAL;
    readAt(fd.get(), result, plugAt(offsetof(ml::PlugRequest, result)));
    return result;
  }
  return MV_ERR_BUSY;
}

} // namespace simcard
