/* A program on the card for the tests of capture files, in C against the
   driver's and the scripting interface's headers, so that it builds
   against the installed package as well. Its configuration
   (MORVIK_VEZ01_CONFIG) names the files and a virtual clock.

     capture_probe analog RATE COUNT CHANNELS
       acquires COUNT samples of input channels 0..CHANNELS-1 of
       EXAM_GENERATE at RATE and prints one line per sample time, the
       channels' codes separated by spaces;
     capture_probe loop RATE COUNT INPUTS
       plays a ramp on output channel 0 at RATE while input channels
       0..INPUTS-1 acquire COUNT samples (channel 0 reads the output back,
       the others the test signal), and prints one line per sample time,
       the output's code and the inputs' codes;
     capture_probe di PORT NS...
       reads input port PORT at each card time NS (nanoseconds from the
       clock's start, increasing) and prints "NS VALUE";
     capture_probe do NS:VALUE... [NS]
       makes port 0 an output and drives VALUE at each card time NS; a
       last NS alone lets the clock run until then before the device
       closes.
   Prints "error WHAT CODE" and exits with 1 when a call fails. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

static int32_t handle;

static int check(const char *what, int32_t code) {
  if (code != 0)
    printf("error %s %d\n", what, code);
  return code == 0;
}

static void advanceTo(int64_t ns) {
  const int64_t now = mvSimNowNs();
  if (ns > now)
    mvSimAdvanceNs(ns - now);
}

/* COUNT frames of CHANNELS channels into samples, from the acquisition
   running at periodNs. */
static int collect(uint32_t *samples, uint32_t count, int32_t channels,
                   int64_t periodNs) {
  const uint32_t wanted = count * (uint32_t)channels;
  uint32_t got = 0;
  advanceTo(mvSimNowNs() + periodNs * (int64_t)(count - 1) + 1);
  while (got < wanted) {
    uint32_t n = 0;
    if (!check("read",
               Mv_Get_Buffer_Data(handle, samples + got, wanted - got, &n)))
      return 0;
    if (n == 0)
      mvSimAdvanceNs(periodNs);
    got += n;
  }
  return 1;
}

static int startInput(double rate, int32_t channels) {
  double reserved = 0;
  for (int32_t c = 0; c < channels; ++c)
    if (!check("config", Mv_Config_Acquisition(handle, 0, 0, c, 1)))
      return 0;
  return check("timing",
               Mv_Config_Timing_Acquisition(handle, &rate, &reserved)) &&
         check("start", Mv_Start_Acquisition(handle, 2));
}

static int analog(double rate, uint32_t count, int32_t channels) {
  uint32_t *samples = calloc((size_t)count * (size_t)channels, sizeof *samples);
  int ok = samples && startInput(rate, channels) &&
           collect(samples, count, channels, (int64_t)(1e9 / rate + 0.5));
  Mv_Stop_Acquisition(handle);
  for (uint32_t k = 0; ok && k < count; ++k) {
    for (int32_t c = 0; c < channels; ++c)
      printf(c ? " %u" : "%u", samples[(size_t)k * (size_t)channels + (size_t)c]);
    printf("\n");
  }
  free(samples);
  return ok ? 0 : 1;
}

/* The ramp's code of sample k. */
static uint32_t ramp(uint32_t k) { return (k * 37u) % (MV_SAMPLE_CODE_MAX + 1u); }

static int loopback(double rate, uint32_t count, int32_t inputs) {
  enum { kTable = 1000 };
  uint32_t table[kTable];
  for (uint32_t k = 0; k < kTable; ++k)
    table[k] = ramp(k);
  double outRate = rate, reserved = 0;
  uint32_t accepted = 0;
  if (!check("out config", Mv_Config_Generating(handle, 0, 0, 0, 1)) ||
      !check("out timing",
             Mv_Config_Timing_Generating(handle, &outRate, &reserved)) ||
      !check("out mode", Mv_Config_Generating_Mode(handle, 2, 1, 0)) ||
      !check("out data", Mv_Set_Buffer_Data(handle, table, kTable,
                                            &accepted)) ||
      !check("out start", Mv_Start_Generating(handle)))
    return 1;
  uint32_t *samples = calloc((size_t)count * (size_t)inputs, sizeof *samples);
  int ok = samples && startInput(rate, inputs) &&
           collect(samples, count, inputs, (int64_t)(1e9 / rate + 0.5));
  Mv_Stop_Generating(handle);
  Mv_Stop_Acquisition(handle);
  for (uint32_t k = 0; ok && k < count; ++k) {
    printf("%u", ramp(k % kTable));
    for (int32_t c = 0; c < inputs; ++c)
      printf(" %u", samples[(size_t)k * (size_t)inputs + (size_t)c]);
    printf("\n");
  }
  free(samples);
  return ok ? 0 : 1;
}

static int digitalIn(int32_t port, int argc, char **argv) {
  for (int i = 0; i < argc; ++i) {
    const int64_t ns = strtoll(argv[i], NULL, 10);
    uint32_t value = 0;
    advanceTo(ns);
    if (!check("read", Mv_Get_DI(handle, port, &value)))
      return 1;
    printf("%" PRId64 " %u\n", ns, value);
  }
  return 0;
}

static int digitalOut(int argc, char **argv) {
  if (!check("config", Mv_Config_DIO(handle, 0, MV_DIO_OUTPUT)))
    return 1;
  for (int i = 0; i < argc; ++i) {
    char *colon = strchr(argv[i], ':');
    advanceTo(strtoll(argv[i], NULL, 10));
    if (!colon)
      break;
    if (!check("write", Mv_Set_DO(handle, 0,
                                  (uint32_t)strtoul(colon + 1, NULL, 0))))
      return 1;
  }
  return 0;
}

int main(int argc, char **argv) {
  int status = 2;
  if (argc < 2)
    return 2;
  if (!check("open", Mv_Init_Driver(&handle, "EXAM_GENERATE")))
    return 1;
  if (strcmp(argv[1], "analog") == 0 && argc == 5)
    status = analog(strtod(argv[2], NULL), (uint32_t)strtoul(argv[3], NULL, 10),
                    atoi(argv[4]));
  else if (strcmp(argv[1], "loop") == 0 && argc == 5)
    status = loopback(strtod(argv[2], NULL),
                      (uint32_t)strtoul(argv[3], NULL, 10), atoi(argv[4]));
  else if (strcmp(argv[1], "di") == 0 && argc >= 3)
    status = digitalIn(atoi(argv[2]), argc - 3, argv + 3);
  else if (strcmp(argv[1], "do") == 0)
    status = digitalOut(argc - 2, argv + 2);
  Mv_Close_Driver(handle);
  return status;
}
