// The running programs of this user that have the simulated card loaded
// with a device open, as the card's library finds them (their monitor
// segments), and unplugging or plugging in a device in each of them through
// the library's C interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RunningPrograms {
public:
  struct Answer {
    int pid = 0;         // 0 when the segment's name does not tell it
    std::string program; // empty when /proc does not tell it
    int32_t code = 0;    // the card's answer: MV_OK, MV_ERR_* otherwise
  };

  // Asks every running program of this user to unplug (plugIn false) or
  // plug in again the device `name`; one answer per program, in process-id
  // order of their segments.
  static std::vector<Answer> requestPlug(const std::string &name, bool plugIn);
};
