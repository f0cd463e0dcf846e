/* clang-format off */
/*
 * counters: starts counters 0 to 3 of the counter device, lets them count
 * for a while, latches and reads all of them at one instant, then sets them
 * to zero and reads them again. On the simulated card counter n counts
 * (n + 1) * 10 pulses per second unless its configuration says otherwise.
 *
 *   cc -Wall -Wextra -std=c11 counters.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [SECONDS]         (default 1)
 */
/* clang-format on */
#define _POSIX_C_SOURCE 200809L
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { COUNTERS = 4 };

static void check(const char *what, int32_t code) {
  if (code == 0)
    return;
  char caption[MV_ERROR_TEXT_SIZE] = "";
  char text[MV_ERROR_TEXT_SIZE] = "";
  Mv_Get_ErrorMessage(code, caption, text);
  fprintf(stderr, "%s failed with code %d: %s: %s\n", what, (int)code, caption,
          text);
  exit(EXIT_FAILURE);
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Latches every counter at one instant and prints the latched values. */
static void readAll(int32_t h, const char *when) {
  check("Mv_Load_Counter", Mv_Load_Counter(h, 0));
  printf("%s:", when);
  for (int32_t n = 0; n < COUNTERS; ++n) {
    uint32_t value = 0;
    check("Mv_Get_Counter", Mv_Get_Counter(h, n, &value, 1, 0));
    printf(" %u", value);
  }
  printf("\n");
}

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 1.0;
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_COUNTER"));

  /* Mark the counters, then start them all at one instant. */
  for (int32_t n = 0; n < COUNTERS; ++n)
    check("Mv_Start_Counter", Mv_Start_Counter(h, n));
  check("Mv_Save_StartStop_Counter", Mv_Save_StartStop_Counter(h));
  double started = now();
  struct timespec pause = {(time_t)seconds,
                           (long)((seconds - (time_t)seconds) * 1e9)};
  nanosleep(&pause, NULL);
  printf("counted for %.3f s\n", now() - started);
  readAll(h, "values");

  /* Kept values are loaded into every counter at one instant. */
  const uint32_t zero = 0;
  for (int32_t n = 0; n < COUNTERS; ++n)
    check("Mv_Set_Counter", Mv_Set_Counter(h, n, &zero, 0));
  check("Mv_Save_Counter", Mv_Save_Counter(h));
  readAll(h, "after zeroing");

  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
