/* clang-format off */
/*
 * test_block_averages: tests block_averages.c against the simulated card
 * through its scripting interface (morvik_vez01_sim.h): each test resets
 * the card, runs the clock in virtual time, sets the test signal with the
 * driver's own Mv_Set_Parameters, scripts a fault, and checks what the
 * program printed and which calls it made. It prints one line per test and
 * ends with status 1 when one failed.
 *
 *   cc -DBLOCK_AVERAGES_NO_MAIN test_block_averages.c block_averages.c $(pkg-config --cflags --libs morvik_vez01)
 *   ./a.out
 */
/* clang-format on */
#include "block_averages.h"

#include <morvik_vez01_sim.h>
#include <stdlib.h>
#include <string.h>

static int failures;

static void expect(int condition, const char *test, const char *what) {
  if (!condition) {
    printf("FAIL %s: %s\n", test, what);
    ++failures;
  }
}

static void passed(const char *test, int failuresBefore) {
  if (failures == failuresBefore)
    printf("PASS %s\n", test);
}

/* A fresh card in virtual time with EXAM_GENERATE open, its test signal a
   constant level, and the program averaging input channel 2 at 1000
   samples per second in blocks of 200. */
static int32_t startAveraging(const char *test, double level,
                              BlockAverager *averager) {
  char error[MV_ERROR_TEXT_SIZE] = "";
  int32_t h = 0;
  expect(mvSimReset(NULL, error, sizeof error) == 0, test, error);
  mvSimUseVirtualClock();
  expect(Mv_Init_Driver(&h, "EXAM_GENERATE") == 0, test, "open EXAM_GENERATE");
  expect(Mv_Set_Parameters(h, MV_DEV_SIGNAL_KIND, NULL, "constant") == 0 &&
             Mv_Set_Parameters(h, MV_DEV_SIGNAL_OFFSET, &level, NULL) == 0,
         test, "a constant test signal");
  expect(blockAveragerStart(averager, h, 2, 1000.0, 200) == 0, test, "start");
  return h;
}

/* A file that takes what the program prints. */
static FILE *outputFile(void) {
  FILE *out = tmpfile();
  if (!out) {
    perror("tmpfile");
    exit(EXIT_FAILURE);
  }
  return out;
}

/* What the program printed into `out`, from its start. */
static void printed(FILE *out, char *text, size_t size) {
  rewind(out);
  const size_t n = fread(text, 1, size - 1, out);
  text[n] = '\0';
}

/* Ten minutes of card time in a blink: one poll each simulated second,
   every block of 200 samples at the level of the signal. */
static void testTenMinutes(void) {
  const char *test = "ten simulated minutes";
  const int before = failures;
  BlockAverager averager;
  const int32_t h = startAveraging(test, 1000.0, &averager);
  FILE *out = outputFile();
  int32_t code = 0;
  for (int second = 0; second < 600 && code == 0; ++second) {
    mvSimAdvanceMs(1000.0);
    code = blockAveragerPoll(&averager, out);
  }
  expect(code == 0, test, "every poll succeeded");
  expect(mvSimNowNs() == 600000000000LL, test, "the card's clock at 600 s");
  /* Every line is a block at the signal's level, numbered 1 to 3000. */
  char line[64] = "", expected[64] = "";
  unsigned long lines = 0;
  rewind(out);
  while (fgets(line, sizeof line, out)) {
    snprintf(expected, sizeof expected, "block %lu: average 1000.0\n", ++lines);
    if (strcmp(line, expected) != 0)
      break;
  }
  expect(lines == 3000 && averager.blocks == 3000 && feof(out), test,
         "3000 blocks, each averaging 1000.0");
  fclose(out);
  Mv_Close_Driver(h);
  passed(test, before);
}

/* The card's buffer overflows at the 3rd poll: the program stops and says
   so, with the card's own text, after the blocks of the first two polls. */
static void testOverrunReported(void) {
  const char *test = "an overrun is reported";
  const int before = failures;
  BlockAverager averager;
  const int32_t h = startAveraging(test, 3000.0, &averager);
  FILE *out = outputFile();
  mvSimClearJournal();
  mvSimAddFault("Mv_Get_Buffer_Data", 3, MV_ERR_OVERRUN);
  int32_t codes[3] = {0, 0, 0};
  for (int poll = 0; poll < 3; ++poll) {
    mvSimAdvanceMs(500.0);
    codes[poll] = blockAveragerPoll(&averager, out);
  }
  char text[4096] = "";
  printed(out, text, sizeof text);
  char caption[MV_ERROR_TEXT_SIZE] = "", message[MV_ERROR_TEXT_SIZE] = "";
  char expected[2 * MV_ERROR_TEXT_SIZE + 64] = "";
  Mv_Get_ErrorMessage(MV_ERR_OVERRUN, caption, message);
  snprintf(expected, sizeof expected,
           "block 5: average 3000.0\nacquisition failed with code 14: %s: %s\n",
           caption, message);
  expect(codes[0] == 0 && codes[1] == 0, test, "the first two polls succeed");
  expect(codes[2] == MV_ERR_OVERRUN, test, "the third poll returns 14");
  expect(strstr(text, expected) != NULL, test,
         "five blocks, then the card's text of code 14");
  /* The journal: two reads in the first two polls, then the one that the
     rule made fail. */
  char journal[4096] = "";
  mvSimJournalText("Mv_Get_Buffer_Data", journal, sizeof journal);
  expect(mvSimJournalCount("Mv_Get_Buffer_Data") == 3, test,
         "three reads in the journal");
  expect(strstr(journal, "= 14 (overrun) [fault]\n") != NULL, test, journal);
  fclose(out);
  Mv_Close_Driver(h);
  passed(test, before);
}

int main(void) {
  testTenMinutes();
  testOverrunReported();
  return failures ? EXIT_FAILURE : EXIT_SUCCESS;
}
