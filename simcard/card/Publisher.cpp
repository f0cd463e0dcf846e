#include "Publisher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AnalogInput.h"
#include "AnalogOutput.h"
#include "CounterBank.h"
#include "Device.h"
#include "Interrupts.h"
#include "Journal.h"
#include "ProcessStat.h"

namespace simcard {

namespace ml = monitorlayout;

namespace {

constexpr auto kPeriod = std::chrono::milliseconds(40);
constexpr int32_t kModeParameter = 11;
constexpr int32_t kRangeParameter = 10;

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

} // namespace

Publisher::Publisher(Journal &journal) : journal_(journal) {}

Publisher::~Publisher() { removeSegment(); }

std::string Publisher::segmentName() {
  return "/" + std::string(ml::kNamePrefix) + std::to_string(::getpid());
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
    slot.kind.store(device->isCounter() ? ml::kCounter : ml::kMultifunction,
                    std::memory_order_release);
    devices_[i] = device;
    attach(*device, &slot);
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
  }
  if (!anyLeft)
    removeSegment();
}

void Publisher::publishNow() {
  std::lock_guard lock(mutex_);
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
  const std::string name = segmentName();
  // A segment left by an earlier process with this id is stale.
  ::shm_unlink(name.c_str());
  const int fd =
      ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::fprintf(stderr, "morvik_vez01: monitor segment %s: %s\n", name.c_str(),
                 std::strerror(errno));
    return false;
  }
  // Owner-only whatever the umask says; the size keeps untouched pages
  // unallocated.
  void *map = MAP_FAILED;
  if (::fchmod(fd, 0600) == 0 && ::ftruncate(fd, sizeof(ml::Segment)) == 0)
    map = ::mmap(nullptr, sizeof(ml::Segment), PROT_READ | PROT_WRITE,
                 MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    std::fprintf(stderr, "morvik_vez01: monitor segment %s: %s\n", name.c_str(),
                 std::strerror(errno));
    ::shm_unlink(name.c_str());
    return false;
  }
  auto *segment = static_cast<ml::Segment *>(map);
  segment->version = ml::kVersion;
  segment->segmentBytes = sizeof(ml::Segment);
  segment->pid = ::getpid();
  segment->startTicks =
      readProcessStat("self").value_or(ProcessStat{}).startTicks;
  copyText(segment->program, sizeof segment->program,
           program_invocation_short_name);
  segment->heartbeatNs.store(monotonicNs(), std::memory_order_relaxed);
  // The magic last: a reader that finds it finds the rest in place.
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(segment->magic, ml::kMagic, sizeof ml::kMagic);
  {
    std::lock_guard lock(mutex_);
    segment_ = segment;
    stopping_ = false;
  }
  journal_.setObserver([this, segment](const JournalEntry &entry) {
    publishCall(*segment, entry);
  });
  thread_ = std::thread([this] { run(); });
  return true;
}

void Publisher::removeSegment() {
  if (!segment_)
    return;
  journal_.setObserver(nullptr);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
  ml::Segment *segment = nullptr;
  {
    std::lock_guard lock(mutex_);
    std::swap(segment, segment_);
  }
  ::munmap(segment, sizeof(ml::Segment));
  ::shm_unlink(segmentName().c_str());
}

void Publisher::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    publishAll();
    wake_.wait_for(lock, kPeriod, [this] { return stopping_; });
  }
}

void Publisher::publishAll() {
  if (!segment_)
    return;
  for (uint32_t i = 0; i < ml::kMaxDevices; ++i) {
    if (devices_[i])
      publishDevice(*devices_[i], segment_->devices[i]);
  }
  segment_->heartbeatNs.store(monotonicNs(), std::memory_order_release);
}

void Publisher::publishDevice(Device &device, ml::DeviceSlot &slot) {
  ml::DeviceState s{};
  // Each query brings its part of the device up to the present, which also
  // feeds the streams' taps.
  const control::OutputState out = device.output().state();
  const control::InputState in = device.input().state();
  s.outRunning = out.running;
  s.outRepeated = out.repeated;
  s.outQueued = out.queued;
  s.outPlayed = out.played;
  s.outUnderruns = out.underruns;
  s.outCapacity = AnalogOutput::kCapacity;
  s.inRunning = in.running;
  s.inRequest = in.requestActive;
  s.inPending = in.pending;
  s.inAcquired = in.acquired;
  s.inLost = in.samplesLost;
  s.inCapacity = AnalogInput::kCapacity;
  CounterBank &bank = device.counters();
  for (int32_t c = 0; c < static_cast<int32_t>(ml::kCounters); ++c) {
    const auto value = bank.liveValue(c);
    if (!value)
      break;
    ml::CounterState &cs = s.counters[c];
    cs.value = *value;
    cs.running = bank.running(c).value_or(false);
    cs.mode = bank.parameter(c, kModeParameter).value_or(0);
    cs.range =
        static_cast<uint32_t>(bank.parameter(c, kRangeParameter).value_or(0));
    s.counterCount = static_cast<uint32_t>(c + 1);
  }
  if (const auto tally = device.interrupts().tally()) {
    s.irqSupported = 1;
    s.irqRaised = tally->raised;
    s.irqTaken = tally->taken;
    s.irqMerged = tally->merged;
    s.irqPending = device.interrupts().pending().value_or(0);
    s.irqWaiting =
        static_cast<uint64_t>(device.interrupts().waiting().value_or(0));
  }
  {
    std::lock_guard lock(device.mutex());
    s.simTimeNs = device.clock().now();
    device.output().tapLocked().flush();
    device.input().tapLocked().flush();
  }
  const uint64_t seq = slot.sequence.load(std::memory_order_relaxed);
  slot.sequence.store(seq + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.state = s;
  slot.sequence.store(seq + 2, std::memory_order_release);
}

// Called by the journal for every call, under the journal's lock, so calls
// arrive one at a time and in order.
void Publisher::publishCall(ml::Segment &segment, const JournalEntry &entry) {
  const uint64_t n = segment.callsWritten.load(std::memory_order_relaxed) + 1;
  ml::CallSlot &slot = segment.calls[n % ml::kCallSlots];
  slot.seq.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.result = entry.result;
  copyText(slot.text, sizeof slot.text, entry.line());
  slot.seq.store(n, std::memory_order_release);
  segment.callsWritten.store(n, std::memory_order_release);
}

} // namespace simcard
