/* clang-format off */
/*
 * open_device: opens a device of the morvik_vez01 card by its registered
 * name and closes it again. When the library refuses, the program prints
 * the library's own caption and text for the error code.
 *
 *   cc -Wall -Wextra -std=c11 open_device.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [DEVICE]          (default EXAM_GENERATE)
 *
 * Try a name that is not registered: ./a.out NO_SUCH_DEVICE
 */
/* clang-format on */
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>

/* Prints the library's explanation of code and ends the program. */
static void fail(const char *what, int32_t code) {
  char caption[MV_ERROR_TEXT_SIZE] = "";
  char text[MV_ERROR_TEXT_SIZE] = "";
  Mv_Get_ErrorMessage(code, caption, text);
  fprintf(stderr, "%s failed with code %d: %s: %s\n", what, (int)code, caption,
          text);
  exit(EXIT_FAILURE);
}

int main(int argc, char **argv) {
  const char *name = argc > 1 ? argv[1] : "EXAM_GENERATE";
  int32_t handle = 0;
  int32_t code = Mv_Init_Driver(&handle, name);
  if (code != 0)
    fail("Mv_Init_Driver", code);
  printf("opened %s: handle %d\n", name, (int)handle);

  code = Mv_Close_Driver(handle);
  if (code != 0)
    fail("Mv_Close_Driver", code);
  printf("closed %s\n", name);
  return EXIT_SUCCESS;
}
