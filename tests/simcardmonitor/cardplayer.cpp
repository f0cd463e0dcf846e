// A process that uses the simulated card and can be killed: it opens
// EXAM_GENERATE, plays a ramp of 1000 codes in a loop at 10000 samples/s
// (or at the rate given as a number among its arguments),
// acquires channel 0 at the same rate (the output starts with the
// acquisition, so input sample k reads output sample k back), says "ready" and
// then waits to be ended. Each line on its standard input makes it ask for the
// input buffer's level once (a call a watching monitor lists). The card reads
// the configuration named by MORVIK_VEZ01_CONFIG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "morvik_vez01.h"

namespace {

bool startCounters() {
  int32_t h = 0;
  if (Mv_Init_Driver(&h, "EXAM_COUNTER") != 0)
    return false;
  for (int32_t c = 0; c < 24; ++c) {
    if (Mv_Start_Counter(h, c) != 0)
      return false;
  }
  double frequency = 100.0;
  double reserved = 0.0;
  return Mv_Save_StartStop_Counter(h) == 0 &&
         Mv_Config_IRQTimer(h, &frequency, &reserved) == 0 &&
         Mv_Config_Ability_Generate_IRQ(h, 1, MV_IRQ_TIMER) == 0;
}

} // namespace

int main(int argc, char *argv[]) {
  double rate = 10000.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "counters") == 0 && !startCounters())
      return 4;
    if (std::atof(argv[i]) > 0)
      rate = std::atof(argv[i]);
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
      Mv_Config_Generating_Mode(h, 2, 1, 1) ||
      Mv_Set_Buffer_Data(h, ramp.data(), 1000, &accepted) ||
      Mv_Config_Acquisition(h, 0, 0, 0, 1) ||
      Mv_Config_Timing_Acquisition(h, &rate, &reserved) ||
      Mv_Start_Generating(h) || Mv_Start_Acquisition(h, 2))
    return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    uint32_t level = 0;
    if (c == '\n')
      Mv_Get_Buffer_Status(h, &level);
  }
  for (;;)
    ::pause();
}
