/*
 * block_averages: a small program of the kind a user writes for the card,
 * with a test of its own (test_block_averages.c). It acquires input channel
 * 2 at 1000 samples per second, takes the samples by polling ten times a
 * second, and prints the average of every block of 200 samples. When the
 * card reports a failure, it says so and ends with status 1.
 *
 *   cc block_averages.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [SECONDS]           (default 3)
 */
#define _POSIX_C_SOURCE 200809L
#include "block_averages.h"

#include <stdlib.h>
#include <time.h>

enum { CAPACITY = 4096 };

static int32_t report(FILE *out, int32_t code) {
  char caption[MV_ERROR_TEXT_SIZE] = "";
  char text[MV_ERROR_TEXT_SIZE] = "";
  Mv_Get_ErrorMessage(code, caption, text);
  fprintf(out, "acquisition failed with code %d: %s: %s\n", (int)code, caption,
          text);
  return code;
}

int32_t blockAveragerStart(BlockAverager *averager, int32_t h, int32_t channel,
                           double rate, uint32_t blockLength) {
  BlockAverager fresh = {h, blockLength, 0, 0.0, 0, 0.0};
  *averager = fresh;
  double reserved = 0.0;
  int32_t code = Mv_Config_Acquisition(h, 0, 0, channel, 1);
  if (code == 0)
    code = Mv_Config_Timing_Acquisition(h, &rate, &reserved);
  if (code == 0)
    code = Mv_Start_Acquisition(h, 2);
  return code;
}

int32_t blockAveragerPoll(BlockAverager *averager, FILE *out) {
  static uint32_t samples[CAPACITY];
  uint32_t count = 0;
  do {
    const int32_t code =
        Mv_Get_Buffer_Data(averager->handle, samples, CAPACITY, &count);
    if (code != 0)
      return report(out, code);
    for (uint32_t i = 0; i < count; ++i) {
      averager->sum += samples[i];
      if (++averager->filled < averager->blockLength)
        continue;
      averager->lastAverage = averager->sum / averager->blockLength;
      fprintf(out, "block %lu: average %.1f\n", ++averager->blocks,
              averager->lastAverage);
      averager->filled = 0;
      averager->sum = 0.0;
    }
  } while (count == CAPACITY);
  return 0;
}

int32_t blockAveragerStop(BlockAverager *averager) {
  return Mv_Stop_Acquisition(averager->handle);
}

#ifndef BLOCK_AVERAGES_NO_MAIN
int main(int argc, char **argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 3;
  int32_t h = 0;
  BlockAverager averager;
  int32_t code = Mv_Init_Driver(&h, "EXAM_GENERATE");
  if (code == 0)
    code = blockAveragerStart(&averager, h, 2, 1000.0, 200);
  if (code != 0) {
    report(stderr, code);
    return EXIT_FAILURE;
  }
  /* A failure of a poll is printed by the poll itself. */
  const struct timespec pause = {0, 100 * 1000 * 1000};
  for (int poll = 0; code == 0 && poll < seconds * 10; ++poll) {
    nanosleep(&pause, NULL);
    code = blockAveragerPoll(&averager, stdout);
  }
  if (code == 0)
    blockAveragerStop(&averager);
  Mv_Close_Driver(h);
  if (code != 0)
    return EXIT_FAILURE;
  printf("%lu blocks\n", averager.blocks);
  return EXIT_SUCCESS;
}
#endif
