// How often the threads of this process gave up their core: the voluntary
// switches (a thread went to sleep: a wait, a poll) and the involuntary ones
// (it was preempted), summed over every thread that is alive. A thread
// wake-up costs far more than the work most hand-overs do, so the switches
// per event tell where an event's CPU goes independently of the load.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace cpubench {

struct ContextSwitches {
  double voluntary = 0;
  double involuntary = 0;
  double total() const { return voluntary + involuntary; }
};

inline ContextSwitches contextSwitches() {
  ContextSwitches sum;
  std::error_code error;
  for (const auto &task :
       std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        sum.voluntary += std::stod(line.substr(line.find(':') + 1));
      else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        sum.involuntary += std::stod(line.substr(line.find(':') + 1));
    }
  }
  return sum;
}

} // namespace cpubench
