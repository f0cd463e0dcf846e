// What publishing for the monitor and recording to WAV files cost the card,
// in real time as the programs use it: gendemo's continuous mode (10,000
// samples/s out and in, the output read back) and irqdemo with the interrupt
// timer at 1000 Hz and a thread taking every interrupt. Each scenario runs
// with publishing off (MORVIK_VEZ01_MONITOR=0), with publishing on and no
// monitor attached, and (gendemo) with both streams recorded; the figure is
// the process's CPU time per second of wall time, the median of the runs.
//
//   bench_monitor_overhead [SECONDS_PER_RUN [RUNS]]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBlockLength = 102400;

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval &t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void averageBlock(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  volatile double sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    sum = sum + samples[i];
}

std::string configFor(bool record) {
  if (!record)
    return "";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "bench_monitor_overhead";
  std::filesystem::create_directories(dir);
  return "[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n"
         "record = { output = \"" +
         (dir / "out.wav").string() + "\", input = \"" +
         (dir / "in.wav").string() + "\" }\n";
}

// gendemo's continuous mode both ways for `seconds`; the CPU share.
double gendemo(double seconds, bool publish, bool record) {
  setenv("MORVIK_VEZ01_MONITOR", publish ? "1" : "0", 1);
  mvsim::reset(configFor(record));
  mvsim::useRealClock(1.0);
  int32_t h = 0;
  Mv_Init_Driver(&h, "EXAM_GENERATE");
  double rate = 10000.0, reserved = 0.0;
  Mv_Config_Acquisition(h, 0, 0, 0, 1);
  Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  Mv_Config_Generating(h, 0, 0, 0, 1);
  Mv_Config_Timing_Generating(h, &rate, &reserved);
  Mv_Config_Generating_Mode(h, 2, 0, 1);
  std::vector<uint32_t> table(2 * kBlockLength);
  for (uint32_t j = 0; j < table.size(); ++j)
    table[j] = static_cast<uint32_t>(
        std::sin(2.0 * j * 3.14 / kBlockLength) * 2047.0 + 2047.0);
  uint32_t accepted = 0;
  Mv_Set_Buffer_Data(h, table.data(), 2 * kBlockLength, &accepted);
  Mv_Start_Generating(h);
  Mv_Start_Acquisition(h, 2);
  Mv_Start_Buffer_Data_Request_Sync(h, averageBlock, -1, kBlockLength, nullptr);
  const double cpu0 = cpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  uint32_t offset = 0;
  int tick = 0;
  while (Clock::now() < end) {
    // The monitor timers five times a second, the refill once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint32_t value = 0;
    Mv_Get_Generating_Status(h, 0, &value);
    Mv_Get_Buffer_Status(h, &value);
    if (++tick % 5 == 0) {
      Mv_Set_Buffer_Data(h, table.data() + offset, 10000, &accepted);
      offset = (offset + accepted) % kBlockLength;
    }
  }
  const double share =
      (cpuSeconds() - cpu0) /
      std::chrono::duration<double>(Clock::now() - start).count();
  Mv_Stop_Buffer_Data_Request(h);
  Mv_Stop_Acquisition(h);
  Mv_Stop_Generating(h);
  Mv_Close_Driver(h);
  return share;
}

// irqdemo with the timer at 1000 Hz and a worker taking every interrupt.
double irqdemo(double seconds, bool publish) {
  setenv("MORVIK_VEZ01_MONITOR", publish ? "1" : "0", 1);
  mvsim::reset();
  mvsim::useRealClock(1.0);
  int32_t h = 0;
  Mv_Init_Driver(&h, "EXAM_COUNTER");
  double frequency = 1000.0, reserved = 0.0;
  Mv_Config_IRQTimer(h, &frequency, &reserved);
  Mv_Config_Ability_Generate_IRQ(h, 1, MV_IRQ_TIMER);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> taken{0};
  std::thread worker([&] {
    while (!stop) {
      uint32_t status = 0, flag = 0;
      if (Mv_Wait_For_IRQ(h, 100, &status, &flag) == 0 && flag == 0)
        ++taken;
    }
  });
  const double cpu0 = cpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double share =
      (cpuSeconds() - cpu0) /
      std::chrono::duration<double>(Clock::now() - start).count();
  stop = true;
  worker.join();
  Mv_Close_Driver(h);
  if (taken < seconds * 900)
    std::fprintf(stderr, "warning: only %llu interrupts taken\n",
                 static_cast<unsigned long long>(taken.load()));
  return share;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const char *scenario, const std::vector<double> &off,
            const std::vector<double> &on, const char *what) {
  const double base = median(off);
  const double with = median(on);
  std::printf(
      "%-28s off %6.3f %%  %-10s %6.3f %%  difference %+6.3f %% of a core "
      "(%+5.1f %% of the card's own)\n",
      scenario, 100 * base, what, 100 * with, 100 * (with - base),
      100 * (with - base) / base);
}

} // namespace

int main(int argc, char *argv[]) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<double> gOff, gOn, gRecord, iOff, iOn;
  // Interleaved, so that a change in the machine's load hits all alike.
  for (int run = 0; run < runs; ++run) {
    gOff.push_back(gendemo(seconds, false, false));
    gOn.push_back(gendemo(seconds, true, false));
    gRecord.push_back(gendemo(seconds, false, true));
    iOff.push_back(irqdemo(seconds, false));
    iOn.push_back(irqdemo(seconds, true));
  }
  report("gendemo continuous, publish", gOff, gOn, "publishing");
  report("gendemo continuous, record", gOff, gRecord, "recording");
  report("irqdemo 1000 Hz, publish", iOff, iOn, "publishing");
  return 0;
}
