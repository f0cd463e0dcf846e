/* clang-format off */
/*
 * interrupts: configures comparator 0 of counter 0 and the interrupt timer
 * of the counter device, then waits for interrupts and prints each status
 * the way irqdemo's log does: number|timer|comparators|[counter/comparator].
 * "3|1|0|" is the fourth interrupt, raised by the timer; "5|0|1|[0/0]" one
 * raised by comparator 0 of counter 0.
 *
 *   cc -Wall -Wextra -std=c11 interrupts.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out [FREQUENCY [COUNT]]   (timer in Hz, 3 to 1000, default 10;
 *                                  interrupts to wait for, default 20)
 */
/* clang-format on */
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

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* One line per interrupt, as irqdemo logs it. */
static void printStatus(unsigned number, uint32_t status) {
  printf("%u|%d|", number, (status & MV_IRQ_TIMER) ? 1 : 0);
  if (status & MV_IRQ_COMPARATORS) {
    printf("1|");
    /* Bit i from MV_IRQ_CMP_FIRST is comparator i / MV_IRQ_CMP_STRIDE of
       counter i % MV_IRQ_CMP_STRIDE. */
    for (int i = 0; ((uint32_t)MV_IRQ_CMP_FIRST << i) & MV_IRQ_CMP_ALL; ++i)
      if (status & ((uint32_t)MV_IRQ_CMP_FIRST << i))
        printf("[%d/%d]", i % MV_IRQ_CMP_STRIDE, i / MV_IRQ_CMP_STRIDE);
  } else {
    printf("0|");
  }
  printf("\n");
}

int main(int argc, char **argv) {
  double frequency = argc > 1 ? atof(argv[1]) : 10.0;
  unsigned count = argc > 2 ? (unsigned)atoi(argv[2]) : 20;
  int32_t h = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(&h, "EXAM_COUNTER"));

  /* Counter 0 interrupts when it reaches 5: after half a second at its
     default 10 pulses per second. */
  check("Mv_Set_Counter_Parameters",
        Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP0, 5));
  check("Mv_Set_Counter_Parameters",
        Mv_Set_Counter_Parameters(h, 0, CNT_PAR_CMP0_IRQ, 1));
  check("Mv_Save_Counter_Parameters", Mv_Save_Counter_Parameters(h));
  check("Mv_Start_Counter", Mv_Start_Counter(h, 0));
  check("Mv_Save_StartStop_Counter", Mv_Save_StartStop_Counter(h));

  uint32_t mask = MV_IRQ_TIMER | MV_IRQ_COMPARATORS | MV_IRQ_CMP_FIRST;
  check("Mv_Config_Ability_Generate_IRQ",
        Mv_Config_Ability_Generate_IRQ(h, 1, mask));
  double actual = 0;
  check("Mv_Config_IRQTimer", Mv_Config_IRQTimer(h, &frequency, &actual));
  printf("interrupt timer at %.6f Hz\n", actual);

  double started = now();
  unsigned received = 0, timer = 0;
  while (received < count) {
    uint32_t status = 0, flag = 0;
    check("Mv_Wait_For_IRQ", Mv_Wait_For_IRQ(h, 1000, &status, &flag));
    if (flag != 0)
      continue; /* the wait ended without an interrupt */
    printStatus(received++, status);
    timer += (status & MV_IRQ_TIMER) ? 1 : 0;
  }
  double elapsed = now() - started;
  printf("%u interrupts, %u from the timer, in %.3f s\n", received, timer,
         elapsed);

  double off = 0;
  check("Mv_Config_IRQTimer", Mv_Config_IRQTimer(h, &off, NULL));
  check("Mv_Config_Ability_Generate_IRQ",
        Mv_Config_Ability_Generate_IRQ(h, 0, 0));
  check("Mv_Close_Driver", Mv_Close_Driver(h));
  return EXIT_SUCCESS;
}
