// Finds the monitor segments of the processes that have the simulated card
// loaded, and removes those whose process is gone (killed, or crashed
// before it could remove its own).
#pragma once

#include <string>
#include <vector>

#include "SegmentReader.h"
#include "card/SegmentFolder.h"

class SegmentDirectory {
public:
  struct Entry {
    std::string segment; // the segment's file
    int pid = 0;
    std::string program;
    std::vector<SegmentReader::Device> devices;
    std::string error; // why it cannot be shown; empty when it can
  };

  // `folder` holds the segments (see simcard::SegmentFolder).
  explicit SegmentDirectory(
      std::string folder = simcard::SegmentFolder::fromEnvironment());

  // Every segment of a running process, and every file of this user named
  // like one that is not a valid segment (with its error), in process-id
  // order; abandoned segments are removed on the way.
  std::vector<Entry> scan();
  // The files scan() removed, for the monitor to say so.
  const std::vector<std::string> &removed() const { return removed_; }

private:
  simcard::SegmentFolder folder_;
  std::vector<std::string> removed_;
};
