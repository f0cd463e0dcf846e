/*
 * single_point: sets output channel 0 to a few levels with Mv_Set_AO and
 * reads each back on input channel 0 with Mv_Get_SingleAcquisition (on the
 * simulated card input channel 0 is wired to output channel 0), then reads
 * input channel 2, which measures the card's test signal.
 *
 *   cc single_point.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out
 */
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>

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

int main(void) {
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_GENERATE"));

  const uint32_t levels[] = {0, 1024, 2048, MV_SAMPLE_CODE_MAX};
  for (size_t i = 0; i < sizeof levels / sizeof levels[0]; ++i) {
    uint32_t measured = 0;
    check("Mv_Set_AO", Mv_Set_AO(h, 0, levels[i]));
    check("Mv_Get_SingleAcquisition",
          Mv_Get_SingleAcquisition(h, 0, &measured));
    printf("output %u, input %u\n", levels[i], measured);
  }
  uint32_t signal = 0;
  check("Mv_Get_SingleAcquisition", Mv_Get_SingleAcquisition(h, 2, &signal));
  printf("channel 2 measures %u\n", signal);

  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
