// A program that records both analog streams of EXAM_GENERATE, for the
// tests of recording files: its configuration (MORVIK_VEZ01_CONFIG) names
// the files and a virtual clock.
//
//   record_probe [SECONDS [STEPS [LIMIT]]]
//
// Plays a table on output channel 0 at 10000 samples per second while the
// input acquires channel 0 at the same rate, for SECONDS (default 1) of the
// card's time in STEPS steps (default 1) with a pause of 100 ms of real
// time after each, in which the card writes its recordings out; then stops
// both and closes the device. With LIMIT, files cannot grow past LIMIT
// bytes once the device is open (the kernel refuses such writes as it does
// on a full disk). Prints
//   open CODE / generate CODE / acquire CODE / stop CODE
// and "done" at the end.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

constexpr double kRate = 10000.0;

int32_t configure(int32_t h) {
  double rate = kRate;
  double reserved = 0.0;
  int32_t code = Mv_Config_Generating(h, 0, 0, 0, 1);
  if (!code)
    code = Mv_Config_Timing_Generating(h, &rate, &reserved);
  if (!code)
    code = Mv_Config_Generating_Mode(h, 2, 1, 0);
  if (!code)
    code = Mv_Config_Acquisition(h, 0, 0, 0, 1);
  if (!code)
    code = Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  std::vector<uint32_t> table(1000);
  for (uint32_t i = 0; i < table.size(); ++i)
    table[i] = (i * 4) % (MV_SAMPLE_CODE_MAX + 1);
  uint32_t accepted = 0;
  if (!code)
    code = Mv_Set_Buffer_Data(h, table.data(),
                              static_cast<uint32_t>(table.size()), &accepted);
  return code;
}

} // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 1.0;
  const long steps = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
  int32_t h = 0;
  const int32_t open = Mv_Init_Driver(&h, "EXAM_GENERATE");
  std::printf("open %d\n", open);
  if (open != 0)
    return 1;
  if (argc > 3) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = std::strtoull(argv[3], nullptr, 10);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return 1;
  }
  std::printf("configure %d\n", configure(h));
  std::printf("generate %d\n", Mv_Start_Generating(h));
  std::printf("acquire %d\n", Mv_Start_Acquisition(h, 2));
  std::fflush(stdout);
  for (long step = 0; step < steps; ++step) {
    mvsim::advanceMs(seconds * 1000.0 / static_cast<double>(steps));
    if (steps > 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const int32_t stopOut = Mv_Stop_Generating(h);
  const int32_t stopIn = Mv_Stop_Acquisition(h);
  std::printf("stop %d %d\n", stopOut, stopIn);
  std::printf("close %d\n", Mv_Close_Driver(h));
  std::printf("done\n");
  return 0;
}
