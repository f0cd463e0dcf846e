// A program that forks after using the card, for the tests of a forked
// child:
//
//   fork_probe MODE
//
// Opens EXAM_GENERATE and starts playing on it in real time (MODE "open")
// or only asks the library's version (MODE "version"), then forks. The
// child calls exit() at once, or with MODE "use" (a device open) first uses
// the library: the parent's handle, then a device of its own. The parent
// waits for the child at most 20 seconds and prints
//   child exited STATUS      (or "child hangs", after killing it)
//   parent CODE              (a call on its own device after the child)
// The child's status tells what it found: 0 when it found what is
// documented, else the step that differed.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "morvik_vez01.h"

namespace {

// The code of a handle the library does not know (the card's error table).
constexpr int32_t kInvalidHandle = 2;

int32_t openAndPlay(int32_t *h) {
  int32_t code = Mv_Init_Driver(h, "EXAM_GENERATE");
  double rate = 1000.0;
  double reserved = 0.0;
  const uint32_t table[4] = {0, 1000, 2000, 3000};
  uint32_t accepted = 0;
  if (!code)
    code = Mv_Config_Generating(*h, 0, 0, 0, 1);
  if (!code)
    code = Mv_Config_Timing_Generating(*h, &rate, &reserved);
  if (!code)
    code = Mv_Config_Generating_Mode(*h, 2, 1, 0);
  if (!code)
    code = Mv_Set_Buffer_Data(*h, table, 4, &accepted);
  if (!code)
    code = Mv_Start_Generating(*h);
  return code;
}

// In the child: the parent's handle means nothing here, the device can be
// opened anew and plays.
int useInChild(int32_t parentHandle) {
  if (Mv_Stop_Generating(parentHandle) != kInvalidHandle)
    return 10;
  int32_t h = 0;
  if (openAndPlay(&h) != 0)
    return 11;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (Mv_Stop_Generating(h) != 0)
    return 12;
  return Mv_Close_Driver(h) == 0 ? 0 : 13;
}

} // namespace

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "open";
  const bool withDevice = std::strcmp(mode, "version") != 0;
  int32_t h = 0;
  if (withDevice) {
    if (int32_t code = openAndPlay(&h)) {
      std::printf("open %d\n", code);
      return 1;
    }
  } else {
    uint32_t version = 0;
    Mv_Driver_Version(&version);
  }
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child == 0)
    std::exit(std::strcmp(mode, "use") == 0 ? useInChild(h) : 0);
  int status = 0;
  bool ended = false;
  for (int wait = 0; wait < 200 && !ended; ++wait) {
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (ended) {
    std::printf("child exited %d\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  } else {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    std::printf("child hangs\n");
  }
  uint32_t value = 0;
  std::printf("parent %d\n", withDevice
                                 ? Mv_Get_Generating_Status(
                                       h, MV_GEN_STATUS_BUFFER_LEVEL, &value)
                                 : 0);
  if (withDevice)
    Mv_Close_Driver(h);
  return 0;
}
