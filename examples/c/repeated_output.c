/* clang-format off */
/*
 * repeated_output: plays a sine table in a loop on analog output channel 0.
 * The table is handed to the card, the program waits until the card has
 * taken all of it into its memory, starts the output, lets it play for a
 * few seconds and stops it.
 *
 *   cc -Wall -Wextra -std=c11 repeated_output.c $(pkg-config --cflags --libs morvik_vez01) -lm
 *   ./a.out [SECONDS]         (default 2)
 */
/* clang-format on */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { TABLE = 4096, RATE = 1000 };
static const double pi = 3.14159265358979323846;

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

static void sleepMs(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 2.0;
  static uint32_t table[TABLE];
  for (int k = 0; k < TABLE; ++k) /* one period, codes 0..4095 */
    table[k] = (uint32_t)lround(2047.5 + 2047.5 * sin(2 * pi * k / TABLE));

  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_GENERATE"));
  double rate = RATE, reserved = 0;
  check("Mv_Config_Generating", Mv_Config_Generating(h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Generating",
        Mv_Config_Timing_Generating(h, &rate, &reserved));
  check("Mv_Config_Generating_Mode",
        Mv_Config_Generating_Mode(h, 2, 1, 0)); /* repeat */
  uint32_t accepted = 0;
  check("Mv_Set_Buffer_Data", Mv_Set_Buffer_Data(h, table, TABLE, &accepted));
  printf("handed over %u of %d samples\n", accepted, TABLE);

  /* The samples travel into the card's memory; wait (at most 10 s) until
     all of them are there before starting. */
  uint32_t taken = 0;
  for (int waited = 0; taken < accepted && waited < 10000; waited += 10) {
    check("Mv_Get_Generating_Status",
          Mv_Get_Generating_Status(h, MV_GEN_STATUS_TAKEN, &taken));
    if (taken < accepted)
      sleepMs(10);
  }
  if (taken < accepted) {
    fprintf(stderr, "the card took only %u samples within 10 s\n", taken);
    return EXIT_FAILURE;
  }
  printf("the card took %u samples\n", taken);

  check("Mv_Start_Generating", Mv_Start_Generating(h));
  printf("playing the table in a loop at %g samples/s for %g s\n", rate,
         seconds);
  sleepMs((long)(seconds * 1000));
  uint32_t played = 0;
  check("Mv_Get_Generating_Status", Mv_Get_Generating_Status(h, 1, &played));
  check("Mv_Stop_Generating", Mv_Stop_Generating(h));
  printf("stopped after %u samples (%.1f times the table)\n", played,
         (double)played / TABLE);
  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
