// A program that loads the library at run time, as the programs do:
//
//   loaded_probe LIBRARY MODE
//
// MODE "administrate" calls Mv_Visual_Administrate and prints
//   administrate CODE
// (for the tests of where the library finds the administration window).
//
// Every other MODE tests the library at a program's exit: it opens
// EXAM_GENERATE
// with a real-time acquisition that hands 10-sample blocks to a data
// callback, and EXAM_COUNTER with the interrupt timer at 1000 Hz and a
// worker thread that calls Mv_Wait_For_IRQ in a loop, then returns from
// main() after 100 ms. MODE says what the data callback does from its 20th
// block on:
//   return      nothing more (the callback returns at once);
//   thread-exit ends its thread (pthread_exit), as an interpreter that is
//               exiting ends a foreign thread that calls into it;
//   block       never returns;
//   exit        calls exit(0) itself (main() then waits for ever).
// An object made before the library was loaded is destroyed after the
// library's end; it calls once more and prints
//   after end: wait CODE, open CODE, message CODE
// The process's status is 0 unless a step failed (the step's number).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "morvik_vez01.h"

namespace {

// The operations the probe calls, bound by name.
struct Library {
#define MV_PROBE_FN(op) op##_fn op = nullptr;
  MV_FOR_EACH_OPERATION(MV_PROBE_FN)
#undef MV_PROBE_FN

  bool bind(const char *file) {
    void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      return false;
#define MV_PROBE_BIND(op) op = reinterpret_cast<op##_fn>(dlsym(handle, #op));
    MV_FOR_EACH_OPERATION(MV_PROBE_BIND)
#undef MV_PROBE_BIND
    return Mv_Init_Driver != nullptr;
  }
};

Library mv;
std::string_view mode;
std::atomic<uint32_t> blocks{0};
std::atomic<int32_t> counterHandle{0};

void onBlock(uint32_t, uint32_t, const uint32_t *, uint32_t) {
  if (++blocks < 20)
    return;
  if (mode == "thread-exit")
    pthread_exit(nullptr);
  if (mode == "block") {
    for (;;)
      pause();
  }
  if (mode == "exit")
    std::exit(0);
}

// Made before the library is loaded, so destroyed after the library's own
// static objects, the card's end among them.
struct AfterEnd {
  ~AfterEnd() {
    const int32_t h = counterHandle;
    if (h == 0 || !mv.Mv_Wait_For_IRQ)
      return;
    uint32_t status = 0;
    uint32_t flag = 0;
    int32_t other = 0;
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    // Let the worker call into the ended card for a while as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::printf("after end: wait %d, open %d, message %d\n",
                mv.Mv_Wait_For_IRQ(h, 10, &status, &flag),
                mv.Mv_Init_Driver(&other, "EXAM_GENERATE"),
                mv.Mv_Get_ErrorMessage(MV_ERR_UNDERRUN, caption, text));
    std::fflush(stdout);
  }
} afterEnd;

int startAcquisition() {
  int32_t h = 0;
  double rate = 100000.0;
  double reserved = 0.0;
  if (mv.Mv_Init_Driver(&h, "EXAM_GENERATE") != 0)
    return 3;
  if (mv.Mv_Config_Acquisition(h, 0, 0, 0, 1) != 0 ||
      mv.Mv_Config_Timing_Acquisition(h, &rate, &reserved) != 0)
    return 4;
  if (mv.Mv_Start_Buffer_Data_Request(h, onBlock, 1, 10, nullptr) != 0 ||
      mv.Mv_Start_Acquisition(h, 2) != 0)
    return 5;
  return 0;
}

int startInterrupts() {
  int32_t h = 0;
  double hz = 1000.0;
  double reserved = 0.0;
  if (mv.Mv_Init_Driver(&h, "EXAM_COUNTER") != 0)
    return 6;
  if (mv.Mv_Config_IRQTimer(h, &hz, &reserved) != 0 ||
      mv.Mv_Config_Ability_Generate_IRQ(h, 1, MV_IRQ_TIMER) != 0)
    return 7;
  counterHandle = h;
  // Left running when main() returns, as a program's worker often is.
  std::thread([h] {
    uint32_t status = 0;
    uint32_t flag = 0;
    for (;;)
      mv.Mv_Wait_For_IRQ(h, 10, &status, &flag);
  }).detach();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    return 1;
  mode = argv[2];
  if (!mv.bind(argv[1]))
    return 2;
  if (mode == "administrate") {
    std::printf("administrate %d\n", mv.Mv_Visual_Administrate());
    return 0;
  }
  if (const int failed = startInterrupts())
    return failed;
  if (const int failed = startAcquisition())
    return failed;
  if (mode == "exit") {
    for (;;)
      pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
