/* clang-format off */
/*
 * continuous: continuous output and input at once. Output channel 0 plays
 * an endless sine that the program keeps fed with refills; input channel 0
 * is acquired continuously and every block of samples reaches a callback,
 * which prints the block's average. On the simulated card input channel 0
 * reads output channel 0 back, so the averages show the sine's mean (about
 * 2047.5).
 *
 *   cc -Wall -Wextra -std=c11 continuous.c $(pkg-config --cflags --libs morvik_vez01) -lm
 *   ./a.out [SECONDS]         (default 3)
 */
/* clang-format on */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <morvik_vez01.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum {
  RATE = 10000,   /* samples per second, output and input */
  PERIOD = 100,   /* samples per period of the sine: 100 Hz */
  CHUNK = 5000,   /* samples per refill */
  QUEUED = 20000, /* refill while fewer samples than this wait to be played */
  BLOCK = 2000    /* samples per input block: five blocks a second */
};
static const double pi = 3.14159265358979323846;

static atomic_int blocks;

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

/* Runs on the library's own thread, once per block of BLOCK samples. */
static void onBlock(uint32_t number, uint32_t lost, const uint32_t *samples,
                    uint32_t count) {
  double sum = 0;
  for (uint32_t i = 0; i < count; ++i)
    sum += samples[i];
  printf("block %u: %u samples, average %.2f%s\n", number, count,
         count ? sum / count : 0.0, lost ? " (samples were lost)" : "");
  fflush(stdout);
  atomic_fetch_add(&blocks, 1);
}

/* Offers the card the next samples of the sine until it has QUEUED of them
   waiting; `phase` is the position in the sine where the stream goes on. */
static void refill(int32_t h, uint32_t *phase) {
  uint32_t queued = 0;
  check("Mv_Get_Generating_Status",
        Mv_Get_Generating_Status(h, MV_GEN_STATUS_BUFFER_LEVEL, &queued));
  static uint32_t chunk[CHUNK];
  while (queued < QUEUED) {
    for (int k = 0; k < CHUNK; ++k)
      chunk[k] = (uint32_t)lround(
          2047.5 + 2047.5 * sin(2 * pi * ((*phase + k) % PERIOD) / PERIOD));
    uint32_t accepted = 0;
    check("Mv_Set_Buffer_Data", Mv_Set_Buffer_Data(h, chunk, CHUNK, &accepted));
    *phase = (*phase + accepted) % PERIOD;
    queued += accepted;
    if (accepted < CHUNK)
      break; /* the card's memory is full */
  }
}

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 3.0;
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_GENERATE"));

  double rate = RATE, reserved = 0;
  check("Mv_Config_Generating", Mv_Config_Generating(h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Generating",
        Mv_Config_Timing_Generating(h, &rate, &reserved));
  check("Mv_Config_Generating_Mode",
        Mv_Config_Generating_Mode(h, 2, 0, 0)); /* stream */
  uint32_t phase = 0;
  refill(h, &phase);
  check("Mv_Start_Generating", Mv_Start_Generating(h));

  check("Mv_Config_Acquisition", Mv_Config_Acquisition(h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Acquisition",
        Mv_Config_Timing_Acquisition(h, &rate, &reserved));
  check("Mv_Start_Buffer_Data_Request_Sync",
        Mv_Start_Buffer_Data_Request_Sync(h, onBlock, 1, BLOCK, NULL));
  check("Mv_Start_Acquisition", Mv_Start_Acquisition(h, 2));
  printf("output and input run at %d samples/s for %g s\n", RATE, seconds);

  /* Refill ten times a second; the queue holds two seconds of samples. */
  struct timespec tick = {0, 100000000L};
  for (long elapsed = 0; elapsed < (long)(seconds * 1000); elapsed += 100) {
    nanosleep(&tick, NULL);
    refill(h, &phase);
  }

  /* After these return, no callback runs any more. */
  check("Mv_Stop_Buffer_Data_Request", Mv_Stop_Buffer_Data_Request(h));
  check("Mv_Stop_Acquisition", Mv_Stop_Acquisition(h));
  check("Mv_Stop_Generating", Mv_Stop_Generating(h));
  printf("stopped after %d blocks\n", atomic_load(&blocks));
  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
