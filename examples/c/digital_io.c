/*
 * digital_io: makes port 0 an output and writes a walking bit to it; port 1,
 * an input, reads port 0 through the simulated card's default wiring (each
 * port reads its partner: 0 and 1, 2 and 3). A device's `dio` table in the
 * configuration file wires the inputs otherwise.
 *
 *   cc digital_io.c $(pkg-config --cflags --libs morvik_vez01)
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
  check("Mv_Config_DIO", Mv_Config_DIO(h, 0, MV_DIO_OUTPUT));
  check("Mv_Config_DIO", Mv_Config_DIO(h, 1, MV_DIO_INPUT));

  for (uint32_t bit = 0; bit < 8; ++bit) {
    uint32_t seen = 0;
    check("Mv_Set_DO", Mv_Set_DO(h, 0, 1u << bit));
    check("Mv_Get_DI", Mv_Get_DI(h, 1, &seen));
    printf("port 0 drives 0x%02X, port 1 reads 0x%02X\n", 1u << bit, seen);
  }
  /* Writing to an input port is refused with its own code. */
  int32_t refused = Mv_Set_DO(h, 1, 1);
  printf("writing input port 1: code %d\n", (int)refused);

  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
