// How soon a card starts publishing once a monitor watches, and how soon it
// stops once the monitor stops renewing its watch (it ended or was killed).
// A child process opens EXAM_GENERATE and does nothing; this process
// watches it as the monitor does, several times.
//
//   bench_watch [RUNS]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SegmentDirectory.h"
#include "SegmentReader.h"
#include "morvik_vez01.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ml = monitorlayout;

// A program with its device open and nothing running, the case that
// costs nothing until a monitor watches.
[[noreturn]] void openAndWait() {
  int32_t h = 0;
  if (Mv_Init_Driver(&h, "EXAM_GENERATE") != 0)
    ::_exit(3);
  for (;;)
    ::pause();
}

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

uint64_t published(SegmentReader &reader) {
  const auto state = reader.state(0);
  return state ? static_cast<uint64_t>(state->simTimeNs) : 0;
}

} // namespace

int main(int argc, char *argv[]) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("bench_watch." + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("MORVIK_VEZ01_MONITOR_DIR", folder.c_str(), 1);
  const pid_t child = ::fork();
  if (child == 0)
    openAndWait();
  std::optional<SegmentDirectory::Entry> entry;
  SegmentDirectory directory(folder.string());
  for (int i = 0; i < 500 && !entry; ++i) {
    for (const auto &e : directory.scan()) {
      if (e.pid == child && !e.devices.empty())
        entry = e;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<double> start;
  std::vector<double> stop;
  SegmentReader reader;
  if (entry && reader.open(entry->segment)) {
    for (int run = 0; run < runs; ++run) {
      // Watch: the time until the first fresh state arrives.
      const uint64_t before = published(reader);
      const auto asked = Clock::now();
      reader.watch();
      while (published(reader) == before &&
             Clock::now() - asked < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      start.push_back(ms(Clock::now() - asked));
      // Renew for a while, then stop: the time from the last renewal to
      // the last publication.
      for (int i = 0; i < 10; ++i) {
        reader.watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
      }
      reader.watch();
      const auto lastRenewal = Clock::now();
      auto lastChange = lastRenewal;
      uint64_t seen = published(reader);
      while (Clock::now() - lastChange < std::chrono::milliseconds(1500)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (const uint64_t now = published(reader); now != seen) {
          seen = now;
          lastChange = Clock::now();
        }
      }
      stop.push_back(ms(lastChange - lastRenewal));
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::filesystem::remove_all(folder);
  if (start.empty()) {
    std::fprintf(stderr, "bench_watch: the child's segment was not found\n");
    return 1;
  }
  std::printf("runs %d: first publication after a watch begins: median %.1f "
              "ms, max %.1f ms\n",
              runs, median(start),
              *std::max_element(start.begin(), start.end()));
  std::printf("last publication after the watch's last renewal: median %.1f "
              "ms, max %.1f ms\n",
              median(stop), *std::max_element(stop.begin(), stop.end()));
  return 0;
}
