/* clang-format off */
/*
 * list_devices: lists the device types the morvik_vez01 library knows, each
 * with its first few defined parameters (number, name, value and text), and
 * the device names registered with the administration tool. No device is
 * opened: the information operations need no handle.
 *
 *   cc -Wall -Wextra -std=c11 list_devices.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [PARAMETERS]      (parameters shown per type, default 5)
 */
/* clang-format on */
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

typedef int32_t (*InfoQuery)(const char *, int32_t, double *, char *,
                             int32_t *);

/* Prints the first `limit` parameters that the type or device defines. The
   library writes a text of exactly 256 bytes without its NUL, hence the
   extra byte. Returns the code of a refused query. */
static int32_t listParameters(InfoQuery query, const char *of, int limit) {
  for (int32_t n = MV_INFO_FIRST; n <= MV_INFO_LAST && limit > 0; ++n) {
    double value = 0, unused = 0;
    char text[MV_NAME_SIZE + 1] = "";
    char name[MV_NAME_SIZE + 1] = "";
    int32_t flags = 0, nameFlags = 0;
    int32_t code = query(of, n, &value, text, &flags);
    if (code != 0)
      return code;
    if (flags == 0)
      continue; /* not defined here */
    code = query(of, n + MV_INFO_NAME_OFFSET, &unused, name, &nameFlags);
    if (code != 0)
      return code;
    printf("  %5d %s =", (int)n, name);
    if (flags & MV_INFO_FLAG_NUMBER)
      printf(" %g", value);
    if (flags & MV_INFO_FLAG_TEXT)
      printf(" [%s]", text);
    printf("\n");
    --limit;
  }
  return 0;
}

int main(int argc, char **argv) {
  int limit = argc > 1 ? atoi(argv[1]) : 5;
  int32_t types = 0;
  check("Mv_Get_Number_Of_Types", Mv_Get_Number_Of_Types(&types));
  printf("%d device types\n", (int)types);
  for (int32_t i = 0; i < types; ++i) {
    char type[MV_NAME_SIZE + 1] = "";
    check("Mv_Get_DeviceType", Mv_Get_DeviceType(type, i));
    printf("type %s\n", type);
    check("Mv_Get_Info_DeviceType",
          listParameters(Mv_Get_Info_DeviceType, type, limit));
  }

  int32_t devices = 0;
  check("Mv_Get_Number_Of_Devices", Mv_Get_Number_Of_Devices(&devices));
  printf("%d registered devices\n", (int)devices);
  for (int32_t i = 0; i < devices; ++i) {
    char name[MV_NAME_SIZE + 1] = "";
    check("Mv_Get_DeviceName", Mv_Get_DeviceName(name, i));
    printf("device %s\n", name);
    /* Not every driver describes its devices one by one; the simulated
       card answers "not supported", which is no reason to stop. */
    int32_t code = listParameters(Mv_Get_Info_DeviceName, name, limit);
    if (code != 0) {
      char caption[MV_ERROR_TEXT_SIZE] = "";
      char text[MV_ERROR_TEXT_SIZE] = "";
      Mv_Get_ErrorMessage(code, caption, text);
      printf("  no parameters per device (code %d: %s)\n", (int)code, text);
    }
  }
  return EXIT_SUCCESS;
}
