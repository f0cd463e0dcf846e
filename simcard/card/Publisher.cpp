#include "Publisher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "AnalogInput.h"
#include "AnalogOutput.h"
#include "CounterBank.h"
#include "Device.h"
#include "DigitalPorts.h"
#include "ExportedStates.h"
#include "Interrupts.h"
#include "Journal.h"
#include "SegmentFolder.h"
#include "morvik_vez01.h"

namespace simcard {

namespace ml = monitorlayout;

static_assert(ml::kOutputChannels == AnalogOutput::kChannels);
static_assert(ml::kMaxPorts == DioLayout::kMaxPorts);

namespace {

// While watched: a monitor's frame (40 ms) always finds new samples.
constexpr auto kPeriod = std::chrono::milliseconds(40);
// While a stream runs: a point of the level history per step of real time.
// Also while watched when the program's own calls (a refill, a status, a
// block) brought every running stream up to date at least every
// kFedEnough: the samples a frame finds are then at most that old instead
// of kPeriod, and the thread's wake-ups in between, which cost more than
// publishing itself, are saved.
constexpr auto kHistoryPeriod =
    std::chrono::nanoseconds(monitorlayout::kHistoryStepNs);
constexpr auto kFedEnough = std::chrono::milliseconds(60);
// Names tried for the segment: PREFIX + pid, then "-2" ... when processes
// of other process-id namespaces sharing the folder hold those.
constexpr int kNameTries = 9;

int64_t monotonicNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void copyText(char *to, size_t size, const std::string &from) {
  const size_t n = std::min(size - 1, from.size());
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// The watch ticket is a futex word shared with the monitor's process, so
// these are the shared (not process-private) operations.
uint32_t *futexWord(std::atomic<uint32_t> &word) {
  return reinterpret_cast<uint32_t *>(&word);
}

// Sleeps until the word no longer holds `seen` or someone wakes it.
void futexWait(std::atomic<uint32_t> &word, uint32_t seen) {
  ::syscall(SYS_futex, futexWord(word), FUTEX_WAIT, seen, nullptr, nullptr, 0);
}

} // namespace

Publisher::Publisher(Journal &journal) : journal_(journal) {}

Publisher::~Publisher() { removeSegment(); }

std::string Publisher::segmentPath() const {
  std::lock_guard lock(mutex_);
  return segment_ ? path_ : std::string();
}

void Publisher::deviceOpened(const std::shared_ptr<Device> &device) {
  std::lock_guard life(lifecycle_);
  if (!segment_ && !createSegment())
    return;
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < ml::kMaxDevices; ++i) {
    if (devices_[i])
      continue;
    ml::DeviceSlot &slot = segment_->devices[i];
    copyText(slot.name, sizeof slot.name, device->name());
    slot.state = {};
    slot.history.written.store(0, std::memory_order_release);
    levels_[i] = {};
    slot.kind.store(device->isCounter() ? ml::kCounter : ml::kMultifunction,
                    std::memory_order_release);
    devices_[i] = device;
    if (watched_) {
      makeResident(slot);
      attach(*device, &slot);
    }
    return;
  }
  // More devices than slots: the extra one is not shown.
}

void Publisher::deviceClosed(const std::shared_ptr<Device> &device) {
  std::lock_guard life(lifecycle_);
  bool anyLeft = false;
  {
    std::lock_guard lock(mutex_);
    for (uint32_t i = 0; i < ml::kMaxDevices; ++i) {
      if (devices_[i] == device) {
        attach(*device, nullptr);
        segment_->devices[i].kind.store(ml::kNoDevice,
                                        std::memory_order_release);
        devices_[i].reset();
      }
      anyLeft = anyLeft || devices_[i];
    }
    anyLeft = anyLeft || !unplugged_.empty();
  }
  if (!anyLeft)
    removeSegment();
}

void Publisher::end() {
  std::lock_guard life(lifecycle_);
  {
    std::lock_guard lock(mutex_);
    unplugged_.clear();
    for (const auto &device : devices_)
      if (device)
        return;
  }
  removeSegment();
}

void Publisher::setPlugHandler(PlugHandler handler) {
  std::lock_guard lock(mutex_);
  plugHandler_ = std::move(handler);
}

void Publisher::setUnplugged(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  unplugged_ = std::move(names);
  writeUnpluggedLocked();
}

// With the mutex held.
void Publisher::writeUnpluggedLocked() {
  if (!segment_)
    return;
  ml::UnpluggedNames &list = segment_->unplugged;
  list.sequence.store(++unpluggedSequence_, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  list.count = static_cast<uint32_t>(
      std::min<size_t>(unplugged_.size(), ml::kMaxDevices));
  for (uint32_t i = 0; i < ml::kMaxDevices; ++i)
    copyText(list.names[i], ml::kNameBytes,
             i < list.count ? unplugged_[i] : std::string());
  list.sequence.store(++unpluggedSequence_, std::memory_order_release);
}

// The segment is written only by processes of its owner while its file is
// the owner's alone; a request found in one that is not any more (its mode
// or owner changed under the card) is not believed.
bool Publisher::segmentIsOwnersAlone() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// Applies a plug request that a requester posted (with the mutex held on
// entry and on return, released while the card applies it).
void Publisher::servePlugRequest(std::unique_lock<std::mutex> &lock) {
  ml::PlugRequest &plug = segment_->plug;
  const uint64_t posted = plug.posted.load(std::memory_order_acquire);
  const uint64_t done = plug.done.load(std::memory_order_relaxed);
  if (posted == done)
    return;
  char name[ml::kNameBytes];
  std::memcpy(name, plug.name, sizeof name);
  const uint32_t action = plug.action;
  int32_t result = MV_ERR_INVALID_ARGUMENT;
  if (!segmentIsOwnersAlone()) {
    result = MV_ERR_INVALID_ARGUMENT;
  } else if (std::memchr(name, '\0', sizeof name) &&
             (action == ml::kUnplug || action == ml::kReplug) && plugHandler_) {
    const PlugHandler handler = plugHandler_;
    lock.unlock();
    result = handler(name, action == ml::kReplug);
    lock.lock();
  }
  if (!segment_)
    return;
  plug.result.store(result, std::memory_order_relaxed);
  plug.done.store(posted, std::memory_order_release);
}

void Publisher::publishNow() {
  std::lock_guard lock(mutex_);
  if (!segment_)
    return;
  updateWatching();
  publishAll();
}

// Ties the device's streams to the rings of a slot (null: unties them),
// writing out what the recordings gathered.
void Publisher::attach(Device &device, ml::DeviceSlot *slot) {
  std::lock_guard lock(device.mutex());
  device.output().tapLocked().attach(slot ? &slot->output : nullptr);
  device.input().tapLocked().attach(slot ? &slot->input : nullptr);
}

bool Publisher::createSegment() {
  // MORVIK_VEZ01_MONITOR=0 turns publishing off (and so the monitor's view
  // of this process), e.g. to measure what it costs.
  if (const char *setting = std::getenv("MORVIK_VEZ01_MONITOR");
      setting && std::string(setting) == "0")
    return false;
  if (!openSegmentFile())
    return false;
  // The size keeps untouched pages unallocated.
  void *map = MAP_FAILED;
  if (::ftruncate(fd_, sizeof(ml::Segment)) == 0)
    map = ::mmap(nullptr, sizeof(ml::Segment), PROT_READ | PROT_WRITE,
                 MAP_SHARED, fd_, 0);
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "morvik_vez01: monitor segment %s: %s\n",
                 path_.c_str(), std::strerror(errno));
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  auto *segment = static_cast<ml::Segment *>(map);
  segment->version = ml::kVersion;
  segment->segmentBytes = sizeof(ml::Segment);
  segment->pid = ::getpid();
  copyText(segment->program, sizeof segment->program,
           program_invocation_short_name);
  // The magic last: a reader that finds it finds the rest in place.
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(segment->magic, ml::kMagic, sizeof ml::kMagic);
  {
    std::lock_guard lock(mutex_);
    segment_ = segment;
    stopping_ = false;
    watched_ = false;
    writeUnpluggedLocked();
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

// Creates the segment's file, owner-only, and takes its lock.
bool Publisher::openSegmentFile() {
  const SegmentFolder folder(SegmentFolder::fromEnvironment());
  // Segments of this user's killed processes (perhaps one with this
  // process id) are not the monitor's to find any more.
  folder.removeAbandoned();
  const std::string base =
      std::string(ml::kNamePrefix) + std::to_string(::getpid());
  for (int n = 1; n <= kNameTries && fd_ < 0; ++n) {
    path_ = folder.pathOf(n == 1 ? base : base + "-" + std::to_string(n));
    fd_ = ::open(path_.c_str(),
                 O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST)
      break;
  }
  // Owner-only whatever the umask says.
  if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0 &&
      ::fchmod(fd_, 0600) == 0)
    return true;
  std::fprintf(stderr, "morvik_vez01: monitor segment %s: %s\n", path_.c_str(),
               std::strerror(errno));
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
  return false;
}

void Publisher::removeSegment() {
  if (!segment_)
    return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wakeThread();
  }
  if (thread_.joinable())
    thread_.join();
  journal_.setObserver(nullptr);
  ml::Segment *segment = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (const auto &device : devices_) {
      if (device)
        attach(*device, nullptr);
    }
    watched_ = false;
    std::swap(segment, segment_);
  }
  ::munmap(segment, sizeof(ml::Segment));
  // Only while the name is still this file's.
  struct stat own {};
  struct stat named {};
  if (::fstat(fd_, &own) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      own.st_dev == named.st_dev && own.st_ino == named.st_ino)
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

// With the mutex held.
void Publisher::wakeThread() {
  if (!segment_)
    return;
  segment_->watchTicket.fetch_add(1, std::memory_order_release);
  ::syscall(SYS_futex, futexWord(segment_->watchTicket), FUTEX_WAKE, INT_MAX,
            nullptr, nullptr, 0);
  wake_.notify_all();
}

void Publisher::run() {
  // Named, so that a look at the process's threads tells it apart.
  ::pthread_setname_np(::pthread_self(), kThreadName);
  std::unique_lock lock(mutex_);
  ml::Segment &segment = *segment_;
  while (!stopping_) {
    const uint32_t ticket = segment.watchTicket.load(std::memory_order_acquire);
    servePlugRequest(lock);
    const bool watched = updateWatching();
    // A pass that finds the streams stopped writes their ends out.
    const Pass pass = publishAll();
    if (watched || pass.running) {
      const bool fast = watched && !pass.fedElsewhere;
      wake_.wait_for(lock, fast ? kPeriod : kHistoryPeriod,
                     [this] { return stopping_; });
      continue;
    }
    // Nobody watches and no stream runs: sleep until a monitor (or the
    // card, to stop, for a new device or a stream that starts) changes the
    // ticket.
    lock.unlock();
    futexWait(segment.watchTicket, ticket);
    lock.lock();
  }
}

// Follows the monitor's watch (with the mutex held): ties the streams and
// the calls to the segment when it begins, unties them when it ends.
// Whether a monitor watches now.
bool Publisher::updateWatching() {
  const int64_t until =
      segment_->watchedUntilNs.load(std::memory_order_acquire);
  const int64_t now = monotonicNs();
  // A deadline further ahead than any monitor sets is not believed.
  const bool watched = until > now && until - now <= ml::kMaxWatchNs;
  if (watched == watched_)
    return watched;
  watched_ = watched;
  for (uint32_t i = 0; i < ml::kMaxDevices; ++i) {
    if (!devices_[i])
      continue;
    if (watched)
      makeResident(segment_->devices[i]);
    attach(*devices_[i], watched ? &segment_->devices[i] : nullptr);
  }
  if (watched)
    journal_.setObserver(
        [this](const JournalEntry &entry) { publishCall(entry); });
  else
    journal_.setObserver(nullptr);
  return watched;
}

// Gives the slot's rings their memory now, on this thread, so that the
// streams, which write into them under the device's lock, never wait for
// a page of the segment. Where the kernel cannot, the pages come as the
// rings fill.
void Publisher::makeResident(ml::DeviceSlot &slot) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto start = reinterpret_cast<uintptr_t>(&slot.output);
  const uintptr_t from = start - start % static_cast<uintptr_t>(page);
  const uintptr_t to = reinterpret_cast<uintptr_t>(&slot.input + 1);
  ::madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
}

void Publisher::streamStarted() {
  std::lock_guard lock(mutex_);
  wakeThread();
}

Publisher::Pass Publisher::publishAll() {
  Pass pass;
  for (uint32_t i = 0; i < ml::kMaxDevices; ++i) {
    if (!devices_[i])
      continue;
    const Pass device = publishDevice(*devices_[i], segment_->devices[i]);
    pass.running = pass.running || device.running;
    pass.fedElsewhere = pass.fedElsewhere && device.fedElsewhere;
  }
  return pass;
}

// Brings the device up to the present (which feeds its streams' taps) and
// writes its recordings out as they are due; while watched, also writes
// its state.
Publisher::Pass Publisher::publishDevice(Device &device, ml::DeviceSlot &slot) {
  // How well the streams were fed since the last pass, before this pass
  // feeds them itself.
  const auto now = std::chrono::steady_clock::now();
  std::chrono::nanoseconds outGap{};
  std::chrono::nanoseconds inGap{};
  {
    std::lock_guard lock(device.mutex());
    outGap = device.output().tapLocked().longestGap(now);
    inGap = device.input().tapLocked().longestGap(now);
  }
  ml::DeviceState s{};
  const OutputState out = device.output().state();
  const InputState in = device.input().state();
  {
    std::lock_guard lock(device.mutex());
    s.simTimeNs = device.clock().now();
    writeOut(device.output().tapLocked(), out.running, now);
    writeOut(device.input().tapLocked(), in.running, now);
    if (watched_)
      publishHeldLocked(device, s);
  }
  s.removed = device.removed() ? 1 : 0;
  const size_t index = static_cast<size_t>(&slot - segment_->devices);
  recordLevels(index, out, in, s.simTimeNs);
  const Pass pass{out.running || in.running,
                  (!out.running || outGap <= kFedEnough) &&
                      (!in.running || inGap <= kFedEnough)};
  if (!watched_)
    return pass;
  s.out = exported(out);
  s.outCapacity = AnalogOutput::kCapacity;
  s.in = exported(in);
  s.inCapacity = AnalogInput::kCapacity;
  CounterBank &bank = device.counters();
  for (int32_t c = 0; c < static_cast<int32_t>(ml::kCounters); ++c) {
    const auto value = bank.liveValueSince(c);
    if (!value)
      break;
    ml::CounterState &cs = s.counters[c];
    cs.value = value->first;
    cs.valueSinceNs = value->second;
    cs.running = bank.running(c).value_or(false);
    cs.mode = bank.parameter(c, CNT_PAR_MODE).value_or(0);
    cs.range =
        static_cast<uint32_t>(bank.parameter(c, CNT_PAR_RANGE).value_or(0));
    s.counterCount = static_cast<uint32_t>(c + 1);
    bank.status(c, &s.counterStatus[c]);
  }
  publishPorts(device, s);
  if (const auto tally = device.interrupts().tally()) {
    s.irqSupported = 1;
    s.irq = exported(static_cast<const InterruptCounts &>(*tally));
    s.irqRaisedAtNs = tally->lastRaisedAt;
    s.irqPending = device.interrupts().pending().value_or(0);
    s.irqWaiting =
        static_cast<uint64_t>(device.interrupts().waiting().value_or(0));
  }
  const uint64_t seq = sequences_[index];
  slot.sequence.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.state = s;
  slot.sequence.store(seq + 2, std::memory_order_release);
  sequences_[index] = seq + 2;
  return pass;
}

// A running stream's recording in large writes as they fall due; a stopped
// one's to its last sample (a stream that ran dry stopped on its own).
void Publisher::writeOut(StreamTap &tap, bool running,
                         std::chrono::steady_clock::time_point now) {
  if (running)
    tap.flushIfDue(now);
  else
    tap.flush();
}

// Adds a point to the slot's level history when a step of the card's clock
// has passed while a stream runs, and when the streams stop; an underrun or
// an overflow since the point before marks it.
void Publisher::recordLevels(size_t index, const OutputState &out,
                             const InputState &in, int64_t now) {
  LevelsWritten &last = levels_[index];
  const bool running = out.running || in.running;
  // A pass that comes a little early (by the clock's rounding) still adds
  // its point, so that unwatched the points are a step apart, not two.
  const bool stepped = now - last.atNs >= ml::kHistoryStepNs * 9 / 10 ||
                       now < last.atNs || last.points == 0;
  if (!(running && stepped) && !(last.running && !running))
    return;
  uint32_t marks = 0;
  // A count below the last one started again from 0.
  if (out.underruns > (out.underruns < last.underruns ? 0 : last.underruns))
    marks |= ml::kMarkUnderrun;
  if (in.samplesLost > (in.samplesLost < last.lost ? 0 : last.lost))
    marks |= ml::kMarkOverflow;
  last = {last.points + 1, now, running, out.underruns, in.samplesLost};
  ml::LevelHistory &history = segment_->devices[index].history;
  ml::LevelPoint &point = history.points[last.points % ml::kHistoryPoints];
  point.seq.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  point.simTimeNs = now;
  point.outQueued = out.queued;
  point.outCapacity = AnalogOutput::kCapacity;
  point.inPending = in.pending;
  point.inCapacity = AnalogInput::kCapacity;
  point.marks = marks;
  point.seq.store(last.points, std::memory_order_release);
  history.written.store(last.points, std::memory_order_release);
}

// The single-point levels and the polled count, with the device's lock held.
void Publisher::publishHeldLocked(Device &device, ml::DeviceState &s) {
  for (uint32_t c = 0; c < ml::kOutputChannels; ++c) {
    if (const auto level =
            device.output().heldLocked(static_cast<int32_t>(c))) {
      s.outHeldMask |= 1u << c;
      s.outHeld[c] = *level;
    }
  }
  s.inPolled = device.input().polledLocked();
  for (uint32_t c = 0; c < ml::kMaxChannels; ++c) {
    const std::string &source =
        device.input().sourceTextLocked(static_cast<int32_t>(c));
    const size_t n = std::min<size_t>(source.size(), ml::kSourceText - 1);
    std::memcpy(s.inSource[c], source.data(), n);
    s.inSource[c][n] = '\0';
  }
}

void Publisher::publishPorts(Device &device, ml::DeviceState &s) {
  const auto ports = device.ports().states();
  s.portCount =
      static_cast<uint32_t>(std::min<size_t>(ports.size(), ml::kMaxPorts));
  s.portWidth = static_cast<uint32_t>(device.ports().layout().width);
  for (uint32_t p = 0; p < s.portCount; ++p) {
    if (ports[p].output)
      s.portOutputs |= 1u << p;
    s.portValues[p] = ports[p].value;
  }
}

// Called by the journal for every call while watched, under the journal's
// lock, so calls arrive one at a time and in order.
void Publisher::publishCall(const JournalEntry &entry) {
  ml::Segment &segment = *segment_;
  const uint64_t n = ++callsWritten_;
  ml::CallSlot &slot = segment.calls[n % ml::kCallSlots];
  slot.seq.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.result = entry.result;
  copyText(slot.text, sizeof slot.text, entry.line());
  slot.seq.store(n, std::memory_order_release);
  segment.callsWritten.store(n, std::memory_order_release);
}

} // namespace simcard
