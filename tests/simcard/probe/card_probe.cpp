// A small program on the simulated card, for tests that need a separate
// process: the card reads its configuration and journal settings from the
// environment as in any program.
//
//   card_probe [DEVICE [CALLS]]
//
// Opens DEVICE (EXAM_COUNTER when not given), makes CALLS calls of
// Mv_Driver_Version (default 3), closes the device and prints
//   open CODE
//   text TEXT           (the code's text, when the open failed)
//   memory N            (entries of the journal kept in memory)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MvSim.h"
#include "morvik_vez01.h"

int main(int argc, char **argv) {
  const char *device = argc > 1 ? argv[1] : "EXAM_COUNTER";
  const long calls = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 3;
  int32_t h = 0;
  const int32_t code = Mv_Init_Driver(&h, device);
  std::printf("open %d\n", code);
  if (code != 0) {
    char caption[MV_ERROR_TEXT_SIZE], text[MV_ERROR_TEXT_SIZE];
    Mv_Get_ErrorMessage(code, caption, text);
    std::printf("text %s\n", text);
  }
  for (long i = 0; i < calls; ++i) {
    uint32_t version = 0;
    Mv_Driver_Version(&version);
  }
  if (code == 0)
    Mv_Close_Driver(h);
  std::printf("memory %zu\n", mvsim::journal().size());
  return 0;
}
