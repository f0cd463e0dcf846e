/*
 * counter_status: counter 0 counts in the range 0..999 with its comparators
 * at 500 and 900; its latched status word tells whether it wrapped or reached
 * the comparator since the latch before. Then counters 0 and 1 are scanned at
 * each tick of a 10 Hz interrupt timer and their buffered values read with
 * Mv_Get_Buffer_Data: one value per counter per tick.
 *
 *   cc counter_status.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out
 */
#define _POSIX_C_SOURCE 200809L
#include <morvik_vez01.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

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

static void sleepMs(long milliseconds) {
  const struct timespec t = {milliseconds / 1000,
                             (milliseconds % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static void printStatus(int32_t h) {
  uint32_t status = 0;
  check("Mv_Load_Counter_Status", Mv_Load_Counter_Status(h));
  check("Mv_Get_Counter_Status", Mv_Get_Counter_Status(h, 0, &status));
  printf("status:%s%s%s%s\n", status & MV_CNT_STATUS_RUNNING ? " running" : "",
         status & MV_CNT_STATUS_WRAPPED ? " wrapped" : "",
         status & MV_CNT_STATUS_CMP0 ? " comparator0" : "",
         status & MV_CNT_STATUS_CMP1 ? " comparator1" : "");
}

int main(void) {
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_COUNTER"));
  check("Mv_Set_Counter_Parameters",
        Mv_Set_Counter_Parameters(h, 0, CNT_PAR_RANGE, 999));
  check("Mv_Set_Counter_Parameters",
        Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP0, 500));
  check("Mv_Set_Counter_Parameters",
        Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP1, 900));
  check("Mv_Save_Counter_Parameters", Mv_Save_Counter_Parameters(h));
  check("Mv_Start_Counter", Mv_Start_Counter(h, 0));
  check("Mv_Start_Counter", Mv_Start_Counter(h, 1));
  check("Mv_Save_StartStop_Counter", Mv_Save_StartStop_Counter(h));

  printStatus(h); /* just started: nothing happened yet */
  sleepMs(1200);
  printStatus(h);

  check("Mv_Config_ScanCounter", Mv_Config_ScanCounter(h, 0, MV_SCAN_ON));
  check("Mv_Config_ScanCounter", Mv_Config_ScanCounter(h, 1, MV_SCAN_ON));
  double hz = 10.0;
  check("Mv_Config_IRQTimer", Mv_Config_IRQTimer(h, &hz, NULL));
  sleepMs(550);
  uint32_t values[64];
  uint32_t count = 0;
  check("Mv_Get_Buffer_Data", Mv_Get_Buffer_Data(h, values, 64, &count));
  for (uint32_t i = 0; i + 1 < count; i += 2)
    printf("tick %u: counter 0 = %u, counter 1 = %u\n", i / 2, values[i],
           values[i + 1]);

  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
