// Finds the monitor segments of the processes that have the simulated card
// loaded, and removes those whose process is gone (killed, or crashed
// before it could remove its own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SegmentReader.h"

class SegmentDirectory {
public:
  struct Entry {
    std::string segment; // shm_open() name
    int pid = 0;
    std::string program;
    std::vector<SegmentReader::Device> devices;
    std::string error; // why it cannot be shown; empty when it can
  };

  // `folder` is where the system keeps shm_open() segments.
  explicit SegmentDirectory(std::string folder = "/dev/shm");

  // Every segment of a running process, in process-id order; segments of
  // processes that are gone are removed on the way.
  std::vector<Entry> scan();
  // The segments scan() removed, for the monitor to say so.
  const std::vector<std::string> &removed() const { return removed_; }

  // Whether the process runs (not a zombie) and is the one that started at
  // `startTicks` (0: any).
  static bool processAlive(int pid, uint64_t startTicks);
  // The process id in a segment's file name, 0 when the name is not one of
  // a monitor segment.
  static int pidOfName(const std::string &fileName);

private:
  std::string folder_;
  std::vector<std::string> removed_;
};
