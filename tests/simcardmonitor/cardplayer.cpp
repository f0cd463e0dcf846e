// A process that uses the simulated card and can be killed: it opens
// EXAM_GENERATE, plays a ramp of 1000 codes in a loop at 10000 samples/s
// (or at the rate given as a number among its arguments),
// acquires channel 0 at the same rate (the output starts with the
// acquisition, so input sample k reads output sample k back), says "ready" and
// then waits to be ended. Each line on its standard input makes it ask for the
// input buffer's level once (a call a watching monitor lists). The card reads
// the configuration named by MORVIK_VEZ01_CONFIG.
//
// "counters" also starts EXAM_COUNTER's 24 counters and its interrupt timer
// (at 100 Hz, or at N Hz with "irq=N"), and a thread that takes every
// interrupt as irqdemo's does. The line "stop" then turns the interrupts
// off, takes what is left and stops counter 0, and prints "taken T value V":
// what the program took and the counter's last value.
// "underrun" plays the ramp once, as a stream that is never refilled, and
// acquires nothing: the output runs dry after 1000 samples.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

#include "morvik_vez01.h"

namespace {

int32_t counterHandle = 0;
std::atomic<bool> stopTaking{false};
std::atomic<uint64_t> taken{0};

// Takes interrupts until told to stop and none is left.
void takeInterrupts() {
  for (;;) {
    uint32_t status = 0;
    uint32_t flag = 0;
    const bool stopping = stopTaking.load();
    if (Mv_Wait_For_IRQ(counterHandle, 100, &status, &flag) != 0)
      return;
    if (flag == 0)
      ++taken;
    else if (stopping)
      return;
  }
}

// The waiting thread starts first, so that it takes every interrupt.
bool startCounters(double frequency, std::thread &taker) {
  if (Mv_Init_Driver(&counterHandle, "EXAM_COUNTER") != 0)
    return false;
  taker = std::thread(takeInterrupts);
  for (int32_t c = 0; c < 24; ++c) {
    if (Mv_Start_Counter(counterHandle, c) != 0)
      return false;
  }
  double reserved = 0.0;
  return Mv_Save_StartStop_Counter(counterHandle) == 0 &&
         Mv_Config_IRQTimer(counterHandle, &frequency, &reserved) == 0 &&
         Mv_Config_Ability_Generate_IRQ(counterHandle, 1, MV_IRQ_TIMER) == 0;
}

void stopCounting(std::thread &taker) {
  Mv_Config_Ability_Generate_IRQ(counterHandle, 0, 0);
  stopTaking = true;
  if (taker.joinable())
    taker.join();
  Mv_Stop_Counter(counterHandle, 0);
  Mv_Save_StartStop_Counter(counterHandle);
  uint32_t value = 0;
  Mv_Get_Counter(counterHandle, 0, &value, 0, 0);
  std::printf("taken %llu value %u\n",
              static_cast<unsigned long long>(taken.load()), value);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
  double rate = 10000.0;
  double irqHz = 100.0;
  bool counters = false;
  bool underrun = false;
  for (int i = 1; i < argc; ++i) {
    counters = counters || std::strcmp(argv[i], "counters") == 0;
    underrun = underrun || std::strcmp(argv[i], "underrun") == 0;
    if (std::strncmp(argv[i], "irq=", 4) == 0)
      irqHz = std::atof(argv[i] + 4);
    else if (std::atof(argv[i]) > 0)
      rate = std::atof(argv[i]);
  }
  std::thread taker;
  if (counters && !startCounters(irqHz, taker)) {
    // The waiting thread may already run: end it before returning, since a
    // joinable thread left behind aborts the process instead of exiting.
    stopTaking = true;
    if (taker.joinable())
      taker.join();
    return 4;
  }
  int32_t h = 0;
  if (Mv_Init_Driver(&h, "EXAM_GENERATE") != 0)
    return 2;
  std::vector<uint32_t> ramp(1000);
  for (uint32_t i = 0; i < ramp.size(); ++i)
    ramp[i] = i * 4;
  double reserved = 0.0;
  uint32_t accepted = 0;
  if (Mv_Config_Generating(h, 0, 0, 0, 1) ||
      Mv_Config_Timing_Generating(h, &rate, &reserved) ||
      Mv_Config_Generating_Mode(h, 2, underrun ? 0 : 1, underrun ? 0 : 1) ||
      Mv_Set_Buffer_Data(h, ramp.data(), 1000, &accepted))
    return 3;
  if (!underrun && (Mv_Config_Acquisition(h, 0, 0, 0, 1) ||
                    Mv_Config_Timing_Acquisition(h, &rate, &reserved)))
    return 3;
  if (Mv_Start_Generating(h) || (!underrun && Mv_Start_Acquisition(h, 2)))
    return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (counters && std::strncmp(line, "stop", 4) == 0) {
      stopCounting(taker);
      continue;
    }
    uint32_t level = 0;
    Mv_Get_Buffer_Status(h, &level);
  }
  for (;;)
    ::pause();
}
