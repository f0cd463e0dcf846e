// Publishes what the card of this process does into a shared-memory
// segment of its own, for the monitor: the open devices' states, their
// analog streams and the last library calls. The segment exists while at
// least one device is open; it is created for the owner only, locked while
// the process lives, and removed when the last device closes (or the
// process exits normally). Creating it removes the segments that killed
// processes of this user left behind.
//
// While no monitor watches, the segment holds only the process, its
// devices' names and the last minute of their buffer levels: nothing is
// copied or formatted for it, and the publishing thread sleeps until a
// monitor asks or a stream starts (while a stream runs it wakes ten times a
// second to add a point to the level history and to write the recordings
// out as their writes fall due). While a monitor watches, the streams and
// the calls are written as they happen and the thread refreshes the states
// and brings the streams up to date at the display's pace; only ten times
// a second while the program's own calls keep every running stream up to
// date, as a program that refills or takes blocks often does. Nothing here
// waits for the monitor, and what it writes (the watch fields) is only
// believed within bounds.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MonitorLayout.h"
#include "PartStates.h"

namespace simcard {

class Device;
class Journal;
class StreamTap;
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
  // The process ends with every device closed: the segment goes, also when
  // it was kept for an unplugged device.
  void end();
  // A stream has started: if it is recorded, the thread's passes write it
  // out from now on.
  void streamStarted();
  // Writes the recordings out and, while a monitor watches, refreshes
  // every state, at once.
  void publishNow();

  // The segment's file while it exists, else empty.
  std::string segmentPath() const;

  // Unplugging through the segment: the card's answer to a request that
  // another process of the owner wrote into it (the device's name, true to
  // plug it in again), a driver code. Applied on the publishing thread,
  // without the publisher's lock.
  using PlugHandler =
      std::function<int32_t(const std::string &name, bool plugIn)>;
  void setPlugHandler(PlugHandler handler);
  // The names unplugged now, for the monitor. While there are any, the
  // segment stays after the last device closes, so that the request to
  // plug them in again still reaches this process; it goes with the next
  // close or the process.
  void setUnplugged(std::vector<std::string> names);

private:
  bool createSegment();
  bool openSegmentFile();
  void removeSegment();
  void run();
  bool updateWatching();
  void makeResident(monitorlayout::DeviceSlot &slot);
  // What a pass found the streams doing.
  struct Pass {
    bool running = false; // one runs
    // Every running stream was brought up to date often enough (kFedEnough)
    // by the program's own calls.
    bool fedElsewhere = true;
  };
  Pass publishAll();
  Pass publishDevice(Device &device, monitorlayout::DeviceSlot &slot);
  static void writeOut(StreamTap &tap, bool running,
                       std::chrono::steady_clock::time_point now);
  void publishHeldLocked(Device &device, monitorlayout::DeviceState &s);
  void publishPorts(Device &device, monitorlayout::DeviceState &s);
  void recordLevels(size_t index, const OutputState &out, const InputState &in,
                    int64_t now);
  void publishCall(const JournalEntry &entry);
  void attach(Device &device, monitorlayout::DeviceSlot *slot);
  void wakeThread();
  void writeUnpluggedLocked();
  void servePlugRequest(std::unique_lock<std::mutex> &lock);
  bool segmentIsOwnersAlone() const;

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
  PlugHandler plugHandler_;
  std::vector<std::string> unplugged_;
  uint64_t unpluggedSequence_ = 0;
  std::array<std::shared_ptr<Device>, monitorlayout::kMaxDevices> devices_;
  // The card's own counts: it never reads back what the segment says.
  std::array<uint64_t, monitorlayout::kMaxDevices> sequences_{};
  uint64_t callsWritten_ = 0; // guarded by the journal's lock
  // The level history's last point of each slot, as the card wrote it.
  struct LevelsWritten {
    uint64_t points = 0;
    int64_t atNs = 0;
    bool running = false;
    uint64_t underruns = 0;
    uint64_t lost = 0;
  };
  std::array<LevelsWritten, monitorlayout::kMaxDevices> levels_{};
};

} // namespace simcard
