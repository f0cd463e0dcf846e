// Publishes what the card of this process does into a shared-memory
// segment of its own, for the monitor: the open devices' states, their
// analog streams and the last library calls. The segment exists while at
// least one device is open; it is created for the owner only and removed
// when the last device closes (or the process exits normally).
//
// A thread of its own refreshes the states at the display's pace; the
// streams and the calls are written as they happen. Nothing here waits for
// a reader: the monitor only reads, and checks what it copied.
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
  // Refreshes every state and writes the recordings out at once.
  void publishNow();

  // The segment's shm_open() name for this process.
  static std::string segmentName();

private:
  bool createSegment();
  void removeSegment();
  void run();
  void publishAll();
  void publishDevice(Device &device, monitorlayout::DeviceSlot &slot);
  static void publishCall(monitorlayout::Segment &segment,
                          const JournalEntry &entry);
  void attach(Device &device, monitorlayout::DeviceSlot *slot);

  Journal &journal_;
  // Orders opening and closing of devices with the segment's life.
  std::mutex lifecycle_;
  // Guards the segment, the slots and the thread's state.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
  monitorlayout::Segment *segment_ = nullptr;
  std::array<std::shared_ptr<Device>, monitorlayout::kMaxDevices> devices_;
};

} // namespace simcard
