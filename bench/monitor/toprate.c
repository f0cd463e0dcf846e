/*
 * toprate: what the card costs at its top rate. Output channel 0 streams
 * 500,000 samples/s, refilled every 50 ms from a precomputed table, and
 * input channel 0 (which reads the output back) is acquired at the same
 * rate, in blocks of 50,000 samples handed to a callback. After a second
 * to settle, the process measures its own CPU time (getrusage, all
 * threads) over 5 s and prints it per sample moved (played plus acquired).
 *
 * "toprate copy" moves the same samples at the same pace with memcpy only:
 * the floor that any card's work is compared with. "toprate copy-waking"
 * does the same with a second thread that wakes every 40 ms and does
 * nothing, as often as the card's publishing thread wakes while a monitor
 * watches a program whose own calls do not keep the streams up to date
 * (this one's do, and the thread wakes ten times a second): what that rate
 * of wake-ups alone costs.
 *
 *   toprate [card|copy|copy-waking] [SECONDS]
 *
 * The environment decides the rest: MORVIK_VEZ01_MONITOR=0 turns the
 * card's publishing off, MORVIK_VEZ01_CONFIG may name a configuration that
 * records both streams. bench/monitor/toprate.py runs every case side by
 * side, with and without a watching monitor.
 */
#define _POSIX_C_SOURCE 200809L
#include <morvik_vez01.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

enum {
  RATE = 500000,         /* samples per second, output and input */
  REFILL_NS = 50000000,  /* a refill every 50 ms */
  CHUNK = RATE / 20,     /* samples per refill */
  TABLE = 4 * CHUNK,     /* the precomputed samples */
  QUEUED = RATE,         /* a second queued: refill while fewer wait */
  BLOCK = 50000,         /* samples per input block */
  SETTLE_NS = 1000000000, /* before measuring */
  WAKE_NS = 40000000      /* the waking thread's period */
};

static uint32_t table[TABLE];
static atomic_ulong acquired;
static volatile uint32_t sink;

static void check(const char *what, int32_t code) {
  if (code != 0) {
    fprintf(stderr, "toprate: %s failed with code %d\n", what, (int)code);
    exit(EXIT_FAILURE);
  }
}

static int64_t nowNs(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static int64_t cpuNs(void) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return ((int64_t)usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000 +
         ((int64_t)usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000;
}

/* Sleeps until `*next` and moves it on by one refill period. */
static void nextPeriod(int64_t *next) {
  *next += REFILL_NS;
  struct timespec until = {(time_t)(*next / 1000000000),
                           (long)(*next % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL);
}

/* Runs on the card's thread, once per block. */
static void onBlock(uint32_t number, uint32_t lost, const uint32_t *samples,
                    uint32_t count) {
  (void)number;
  (void)lost;
  sink = samples[count / 2];
  atomic_fetch_add(&acquired, count);
}

static uint32_t tablePosition;

static void refill(int32_t h) {
  uint32_t queued = 0;
  check("Mv_Get_Generating_Status",
        Mv_Get_Generating_Status(h, MV_GEN_STATUS_BUFFER_LEVEL, &queued));
  while (queued < QUEUED) {
    uint32_t accepted = 0;
    check("Mv_Set_Buffer_Data",
          Mv_Set_Buffer_Data(h, table + tablePosition, CHUNK, &accepted));
    tablePosition = (tablePosition + accepted) % TABLE;
    queued += accepted;
    if (accepted < CHUNK)
      break;
  }
}

static void startCard(int32_t *h) {
  double rate = RATE, reserved = 0;
  check("Mv_Init_Driver", Mv_Init_Driver(h, "EXAM_GENERATE"));
  check("Mv_Config_Generating", Mv_Config_Generating(*h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Generating",
        Mv_Config_Timing_Generating(*h, &rate, &reserved));
  check("Mv_Config_Generating_Mode", Mv_Config_Generating_Mode(*h, 2, 0, 0));
  refill(*h);
  check("Mv_Start_Generating", Mv_Start_Generating(*h));
  check("Mv_Config_Acquisition", Mv_Config_Acquisition(*h, 0, 0, 0, 1));
  check("Mv_Config_Timing_Acquisition",
        Mv_Config_Timing_Acquisition(*h, &rate, &reserved));
  check("Mv_Start_Buffer_Data_Request",
        Mv_Start_Buffer_Data_Request(*h, onBlock, 1, BLOCK, NULL));
  check("Mv_Start_Acquisition", Mv_Start_Acquisition(*h, 2));
}

static void stopCard(int32_t h) {
  check("Mv_Stop_Buffer_Data_Request", Mv_Stop_Buffer_Data_Request(h));
  check("Mv_Stop_Acquisition", Mv_Stop_Acquisition(h));
  check("Mv_Stop_Generating", Mv_Stop_Generating(h));
  check("Mv_Close_Driver", Mv_Close_Driver(h));
}

/* The same samples at the same pace, copied: table to a card-sized
   memory, the memory to the blocks a callback would get. */
static uint32_t memory[TABLE];
static uint32_t block[BLOCK];
static uint32_t memoryPosition;

static void copyPeriod(void) {
  memcpy(memory + memoryPosition, table + tablePosition,
         CHUNK * sizeof(uint32_t));
  tablePosition = (tablePosition + CHUNK) % TABLE;
  for (uint32_t done = 0; done < CHUNK;) {
    const uint32_t start = (memoryPosition + done) % BLOCK;
    const uint32_t n =
        CHUNK - done < BLOCK - start ? CHUNK - done : BLOCK - start;
    memcpy(block + start, memory + memoryPosition + done, n * sizeof(uint32_t));
    done += n;
    if (start + n == BLOCK)
      onBlock(0, 0, block, BLOCK);
  }
  memoryPosition = (memoryPosition + CHUNK) % TABLE;
}

static atomic_int stopWaking;

/* Wakes every WAKE_NS until told to stop, doing nothing else. */
static void *waking(void *unused) {
  (void)unused;
  int64_t next = nowNs(CLOCK_MONOTONIC);
  while (!atomic_load(&stopWaking)) {
    next += WAKE_NS;
    struct timespec until = {(time_t)(next / 1000000000),
                             (long)(next % 1000000000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL);
  }
  return NULL;
}

int main(int argc, char **argv) {
  const int wakes = argc > 1 && strcmp(argv[1], "copy-waking") == 0;
  const int copy = wakes || (argc > 1 && strcmp(argv[1], "copy") == 0);
  const double seconds = argc > 2 ? atof(argv[2]) : 5.0;
  if (argc > 1 && !copy && strcmp(argv[1], "card") != 0) {
    fprintf(stderr, "usage: toprate [card|copy|copy-waking] [SECONDS]\n");
    return EXIT_FAILURE;
  }
  pthread_t waker;
  if (wakes && pthread_create(&waker, NULL, waking, NULL) != 0) {
    fprintf(stderr, "toprate: cannot start the waking thread\n");
    return EXIT_FAILURE;
  }
  for (uint32_t i = 0; i < TABLE; ++i) /* a ramp over the whole range */
    table[i] = (i * 16) % (MV_SAMPLE_CODE_MAX + 1);
  int32_t h = 0;
  if (!copy)
    startCard(&h);
  const int64_t periods = (int64_t)(seconds * 1e9) / REFILL_NS;
  int64_t next = nowNs(CLOCK_MONOTONIC);
  for (int64_t i = 0; i < SETTLE_NS / REFILL_NS; ++i) {
    nextPeriod(&next);
    if (copy)
      copyPeriod();
    else
      refill(h);
  }
  const unsigned long acquiredBefore = atomic_load(&acquired);
  const int64_t cpuBefore = cpuNs();
  const int64_t wallBefore = nowNs(CLOCK_MONOTONIC);
  for (int64_t i = 0; i < periods; ++i) {
    nextPeriod(&next);
    if (copy)
      copyPeriod();
    else
      refill(h);
  }
  const int64_t cpu = cpuNs() - cpuBefore;
  const double wall = (double)(nowNs(CLOCK_MONOTONIC) - wallBefore) / 1e9;
  /* Samples offered are played at the card's rate, whatever was queued. */
  const double moved =
      (double)RATE * wall + (double)(atomic_load(&acquired) - acquiredBefore);
  if (!copy)
    stopCard(h);
  if (wakes) {
    atomic_store(&stopWaking, 1);
    pthread_join(waker, NULL);
  }
  printf("%.3f ns/sample  (cpu %.1f ms over %.2f s, %.0f samples moved)\n",
         (double)cpu / moved, (double)cpu / 1e6, wall, moved);
  return EXIT_SUCCESS;
}
