/* A program of the user's kind that keeps a device open and copes with its
   unplugging: it waits for interrupts until a wait answers the device's
   removal, then tries to open the device again until it is plugged in,
   and closes both handles. Each step is a line on standard output.

       unplug_probe NAME [gone]

   Ends with 0 after the reopen, 3 when 30 seconds pass first. With
   "gone" it closes the removed handle and ends at once instead, the
   device still unplugged. */
#include <stdio.h>
#include <time.h>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

static double seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void pause20ms(void) {
  const struct timespec t = {0, 20 * 1000 * 1000};
  nanosleep(&t, NULL);
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3)
    return 2;
  const char *name = argv[1];
  int32_t h = 0;
  int32_t code = Mv_Init_Driver(&h, name);
  if (code != 0) {
    printf("open %d\n", code);
    return 1;
  }
  char segment[512];
  mvSimMonitorSegmentPath(segment, sizeof segment);
  printf("opened %s\n", segment);
  fflush(stdout);
  const double end = seconds() + 30;
  do {
    uint32_t status = 0, flag = 0;
    code = Mv_Wait_For_IRQ(h, 50, &status, &flag);
  } while (code == 0 && seconds() < end);
  printf("wait %d\n", code);
  fflush(stdout);
  if (argc == 3) {
    printf("close %d\n", Mv_Close_Driver(h));
    return 0;
  }
  int32_t fresh = 0;
  int32_t last = -1;
  while ((code = Mv_Init_Driver(&fresh, name)) != 0 && seconds() < end) {
    if (code != last)
      printf("reopen %d\n", code);
    fflush(stdout);
    last = code;
    pause20ms();
  }
  if (code != 0)
    return 3;
  printf("reopened\nold %d\n", Mv_Get_Counter_Status(h, 0, &(uint32_t){0}));
  printf("close old %d\n", Mv_Close_Driver(h));
  printf("close new %d\n", Mv_Close_Driver(fresh));
  return 0;
}
