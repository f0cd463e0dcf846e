/*
 * polling_input: acquires channel 0 at 10000 samples per second and takes
 * the samples by polling every 10 ms instead of through a callback,
 * printing the input's state word and how many samples each poll took.
 * Output channel 0 holds a level that channel 0 reads back.
 *
 *   cc polling_input.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [POLLS]           (default 20)
 */
#define _POSIX_C_SOURCE 200809L
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { CAPACITY = 4096 };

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

static void printState(int32_t h) {
  uint32_t state = 0;
  check("Mv_Get_State_Buffer_Data_Input",
        Mv_Get_State_Buffer_Data_Input(h, &state));
  printf("state:%s%s%s%s\n", state & MV_INPUT_STATE_RUNNING ? " running" : "",
         state & MV_INPUT_STATE_DATA ? " data" : "",
         state & MV_INPUT_STATE_OVERFLOW ? " overflow" : "",
         state & MV_INPUT_STATE_REQUEST ? " request" : "");
}

int main(int argc, char **argv) {
  int polls = argc > 1 ? atoi(argv[1]) : 20;
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_GENERATE"));
  check("Mv_Set_AO", Mv_Set_AO(h, 0, 3000));

  double rate = 10000.0, reserved = 0.0;
  check("Mv_Config_Acquisition", Mv_Config_Acquisition(h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Acquisition",
        Mv_Config_Timing_Acquisition(h, &rate, &reserved));
  check("Mv_Start_Acquisition", Mv_Start_Acquisition(h, 2));
  printState(h);

  static uint32_t samples[CAPACITY];
  unsigned long total = 0;
  const struct timespec pause = {0, 10 * 1000 * 1000};
  for (int poll = 0; poll < polls; ++poll) {
    nanosleep(&pause, NULL);
    uint32_t count = 0;
    check("Mv_Get_Buffer_Data",
          Mv_Get_Buffer_Data(h, samples, CAPACITY, &count));
    total += count;
    if (count > 0)
      printf("poll %d: %u samples, last %u\n", poll, count, samples[count - 1]);
  }
  check("Mv_Stop_Acquisition", Mv_Stop_Acquisition(h));
  printState(h);
  printf("%lu samples in %d polls\n", total, polls);

  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
