// Publishes what the card of this process does into a shared-memory
// segment of its own, for the monitor: the open devices' states, their
// analog streams and the last library calls. The segment exists while at
// least one device is open; it is created for the owner only, locked while
// the process lives, and removed when the last device closes (or the
// process exits normally). Creating it removes the segments that killed
// processes of this user left behind.
//
// While no monitor watches, the segment holds only the process and its
// devices' names: nothing is copied or formatted for it, and the publishing
// thread sleeps until a monitor asks (it wakes periodically only while a
// recorded stream runs, to write it out). While a monitor watches, the thread
// refreshes the states at the display's pace and the streams and the calls are
// written as they happen. Nothing here waits for the monitor, and what it
// writes (the watch fields) is only believed within bounds.
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "MonitorLayout.h"

namespace simcard {

class Device;
class Journal;
struct JournalEntry;

class Publisher {
public:
  // The publishing thread's name.
  static constexpr const char kThreadName[] = "mv-publisher";

  explicit Publisher(Journal &journal);
  ~Publisher();
  Publisher(const Publisher &) = delete;
  Publisher &operator=(const Publisher &) = delete;

  // A device was opened: it gets a slot (the segment is created first when
  // it is the first device).
  void deviceOpened(const std::shared_ptr<Device> &device);
  // A device has been closed: its slot is freed (the segment removed when
  // it was the last device).
  void deviceClosed(const std::shared_ptr<Device> &device);
  // A stream has started: if it is recorded, the thread's passes write it
  // out from now on.
  void streamStarted();
  // Writes the recordings out and, while a monitor watches, refreshes
  // every state, at once.
  void publishNow();

  // The segment's file while it exists, else empty.
  std::string segmentPath() const;

private:
  bool createSegment();
  bool openSegmentFile();
  void removeSegment();
  void run();
  bool updateWatching();
  void makeResident(monitorlayout::DeviceSlot &slot);
  bool recordingRuns();
  void publishAll();
  void publishDevice(Device &device, monitorlayout::DeviceSlot &slot);
  void publishHeldLocked(Device &device, monitorlayout::DeviceState &s);
  void publishPorts(Device &device, monitorlayout::DeviceState &s);
  void publishCall(const JournalEntry &entry);
  void attach(Device &device, monitorlayout::DeviceSlot *slot);
  void wakeThread();

  Journal &journal_;
  // Orders opening and closing of devices with the segment's life.
  std::mutex lifecycle_;
  // Guards the segment, the slots and the thread's state.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool watched_ = false;
  std::thread thread_;
  std::string path_;
  int fd_ = -1; // holds the segment's lock while it exists
  monitorlayout::Segment *segment_ = nullptr;
  std::array<std::shared_ptr<Device>, monitorlayout::kMaxDevices> devices_;
  // The card's own counts: it never reads back what the segment says.
  std::array<uint64_t, monitorlayout::kMaxDevices> sequences_{};
  uint64_t callsWritten_ = 0; // guarded by the journal's lock
};

} // namespace simcard
