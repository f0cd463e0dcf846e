/* The C scripting interface's answers as its header states them: the
   codes of refused arguments, text copied as snprintf does, a refused
   configuration, and the clock's modes. Written in C11 so that the header
   is checked as a C program includes it. */
#include <math.h>
#include <morvik_vez01_sim.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Calls the simulator's C interface and the driver operations it scripts, and compares each answer
   with an expected code or condition. A mismatch prints a line and raises this counter without
   stopping the run, and main turns the counter into the exit status. The simulator's rules,
   journal, clock and devices are state that the whole process shares. For this reason the groups
   other than testTextCopies begin with mvSimReset, while testTextCopies first reads the journal
   that testRules leaves and so has to run after it. */
static int failures;

static void expectCode(int32_t got, int32_t wanted, const char *what) {
  if (got != wanted) {
    printf("FAIL %s: %d, expected %d\n", what, (int)got, (int)wanted);
    ++failures;
  }
}

static void expectTrue(int condition, const char *what) {
  expectCode(condition ? 1 : 0, 1, what);
}

/* A failed open is counted under the device's name and the test goes on with whatever handle is
   left, so later checks on that device may fail as well. */
static int32_t openDevice(const char *name) {
  int32_t h = 0;
  expectCode(Mv_Init_Driver(&h, name), 0, name);
  return h;
}

static void testRules(void) {
  /* The journal has to start empty here, because the last check of this group counts its entries. */
  expectCode(mvSimReset(NULL, NULL, 0), 0, "reset");
  expectCode(mvSimAddFault(NULL, 1, 0), MV_ERR_NULL_POINTER, "fault: null");
  expectCode(mvSimAddFault("Mv_No_Such", 1, 0), MV_ERR_INVALID_ARGUMENT,
             "fault: unknown operation");
  expectCode(mvSimAddOverride("Mv_Get_DI", 1, NULL, 5), MV_ERR_NULL_POINTER,
             "override: null out");
  expectCode(mvSimAddOverrideReal("x", 1, "outValue", 1.0),
             MV_ERR_INVALID_ARGUMENT, "override: unknown operation");
  /* Code 0 stands for the simulated fault; "*" for every operation. */
  /* A fault answers a code of the error table, which Mv_Get_ErrorMessage
     knows. */
  const int32_t notInTable[] = {-1, MV_ERR_LAST + 1, 1000, INT32_MIN};
  for (size_t i = 0; i < sizeof notInTable / sizeof notInTable[0]; ++i)
    expectCode(mvSimAddFault("*", 1, notInTable[i]), MV_ERR_INVALID_ARGUMENT,
               "fault: a code outside the error table");
  /* Together with the refusal of MV_ERR_LAST + 1 above, this fixes the upper bound as inclusive. */
  expectCode(mvSimAddFault("*", 1, MV_ERR_LAST), 0, "fault: the last code");
  /* Without this the rule just accepted would fail the first driver call below, which has to
     succeed. */
  mvSimClearScript();
  /* With "*" the call number runs across operations: Mv_Get_Number_Of_Types fails on its own first
     call because it is the second call overall. */
  expectCode(mvSimAddFault("*", 2, 0), 0, "fault on every operation");
  int32_t count = 0;
  expectCode(Mv_Get_Number_Of_Devices(&count), 0, "1st call runs");
  expectCode(Mv_Get_Number_Of_Types(&count), MV_ERR_SIMULATED_FAULT,
             "2nd call of any operation fails");
  mvSimClearScript();
  /* Call number 0 makes the rule fit whichever call comes next, so the two calls already made do
     not matter. */
  expectCode(mvSimAddOverride("Mv_Get_Number_Of_Devices", 0, "outCount", 77), 0,
             "override");
  expectCode(Mv_Get_Number_Of_Devices(&count), 0, "overridden call");
  expectCode(count, 77, "the overridden out-value");
  /* The three driver calls count, the one that failed included; the mvSim functions that set the
     rules leave no entry. */
  expectCode((int32_t)mvSimJournalCount(NULL), 3, "three calls journalled");
}

static void testTextCopies(void) {
  char line[8] = "";
  const size_t whole = mvSimJournalText(NULL, NULL, 0);
  /* The text has to be longer than the buffer, or the next check would not cut anything. */
  expectTrue(whole > sizeof line, "the journal's length without a buffer");
  /* Of the 8 bytes, 7 hold text and the last the terminator, while the return value is still the
     full length. */
  expectTrue(mvSimJournalText(NULL, line, sizeof line) == whole &&
                 strlen(line) == sizeof line - 1,
             "a cut copy is terminated and tells the whole length");
  char error[16] = "";
  expectCode(mvSimReset("[card]\nclock = 3\n", error, sizeof error),
             MV_ERR_CONFIG, "a refused configuration");
  /* A length of exactly 15 in the 16-byte buffer also shows that the reason was not left empty. */
  expectTrue(strlen(error) == sizeof error - 1, "its reason, cut to fit");
  int32_t h = 0;
  /* The refused configuration stays in force until the next accepted reset, which testClock makes. */
  expectCode(Mv_Init_Driver(&h, "EXAM_GENERATE"), MV_ERR_CONFIG,
             "no device after a refused configuration");
  MvSimError entry;
  expectCode(mvSimErrorEntry(0, &entry), 0, "the first error entry");
  expectCode(entry.code, 0, "its code");
  expectCode(mvSimErrorEntry(MV_ERR_LAST, &entry), 0, "the last one");
  expectTrue(entry.code == MV_ERR_LAST && entry.caption[0] && entry.text[0],
             "its code and texts");
  /* Index and code agree at both ends of the table, 0 and MV_ERR_LAST, and the index after the
     last is refused rather than answered with an empty entry. */
  expectCode(mvSimErrorEntry(MV_ERR_LAST + 1, &entry), MV_ERR_TYPE_INDEX,
             "past the end");
}

static void testClock(void) {
  expectCode(mvSimReset(NULL, NULL, 0), 0, "reset");
  /* A reset leaves the clock in real time, where time cannot be advanced by hand. */
  expectCode(mvSimAdvanceMs(1.0), MV_ERR_INVALID_MODE, "advance in real time");
  expectCode(mvSimUseRealClock(0.0), MV_ERR_INVALID_ARGUMENT, "speed 0");
  expectCode(mvSimUseRealClock(2e6), MV_ERR_INVALID_ARGUMENT, "speed 2e6");
  mvSimUseVirtualClock();
  expectCode(mvSimAdvanceNs(-1), MV_ERR_INVALID_ARGUMENT, "advance by -1 ns");
  expectCode(mvSimAdvanceMs(1.5), 0, "advance by 1.5 ms");
  expectTrue(mvSimNowNs() == 1500000, "the clock at 1.5 ms");
  /* The clock holds 2^62 ns; an advance past that is refused and moves
     nothing. */
  const int64_t latest = (int64_t)1 << 62;
  /* Added to the 1500000 ns already on the clock, this would overflow int64_t, so the limit has to
     be checked without forming the sum. */
  expectCode(mvSimAdvanceNs(INT64_MAX), MV_ERR_INVALID_ARGUMENT,
             "advance by INT64_MAX ns");
  expectCode(mvSimAdvanceMs(365.25 * 24 * 3600 * 1000), 0, "advance a year");
  /* 4.7e12 ms is 4.7e18 ns, just above 2^62 (about 4.61e18). 9.2e12 ms fits int64_t alone, but not
     with the year already on the clock. The next three exceed int64_t altogether, and NAN compares
     false with any bound, so a plain "too large" test would let it through. */
  const double refusedMs[] = {9.2e12, 4.7e12, 9.2e15, 1e300, INFINITY, NAN};
  for (size_t i = 0; i < sizeof refusedMs / sizeof refusedMs[0]; ++i)
    expectCode(mvSimAdvanceMs(refusedMs[i]), MV_ERR_INVALID_ARGUMENT,
               "an advance past the clock's range");
  expectTrue(mvSimNowNs() == 1500000 + 31557600000000000LL,
             "the clock still a year on");
  /* The remainder is passed in whole nanoseconds because a double of milliseconds could not hold
     it exactly. */
  expectCode(mvSimAdvanceNs(latest - mvSimNowNs()), 0,
             "advance to the latest time");
  expectTrue(mvSimNowNs() == latest, "the clock at its latest time");
  expectCode(mvSimAdvanceNs(1), MV_ERR_INVALID_ARGUMENT, "one ns past it");
  expectCode(mvSimAdvanceNs(0), 0, "no advance at the latest time");
}

/* -1 is outside the error table, so it shows that the callback never ran; the time below starts at
   -1 for the same reason. */
static int32_t advancedInCallback = -1;
static int64_t nowInCallback = -1;

static void advanceFromCallback(uint32_t block, uint32_t lost,
                                const uint32_t *samples, uint32_t count) {
  (void)lost;
  (void)samples;
  (void)count;
  /* Blocks count from 1, so only the first block tries the nested advance. */
  if (block == 1) {
    advancedInCallback = mvSimAdvanceMs(50.0);
    nowInCallback = mvSimNowNs();
  }
}

/* An advance while one is under way is refused: time neither runs
   backwards nor is lost. */
static void testAdvanceFromACallback(void) {
  expectCode(mvSimReset(NULL, NULL, 0), 0, "reset");
  /* The reset went back to real time, so the virtual clock has to be chosen again. */
  mvSimUseVirtualClock();
  const int32_t h = openDevice("EXAM_GENERATE");
  double rate = 100000.0;
  double reserved = 0.0;
  expectCode(Mv_Config_Acquisition(h, 0, 0, 0, 1), 0, "channel 0");
  expectCode(Mv_Config_Timing_Acquisition(h, &rate, &reserved), 0, "rate");
  expectCode(Mv_Start_Buffer_Data_Request(h, advanceFromCallback, 1, 100, NULL),
             0, "data request");
  expectCode(Mv_Start_Acquisition(h, 2), 0, "start");
  expectCode(mvSimAdvanceMs(10.0), 0, "advance 10 ms");
  expectCode(advancedInCallback, MV_ERR_BUSY, "advance inside the callback");
  /* At 100 kS/s samples are 10 us apart. The first is taken at 0, so the 100th, which completes
     the block, falls at 99 * 10 us = 990000 ns. */
  expectTrue(nowInCallback == 990000, "the clock inside the callback");
  /* The refused 50 ms add nothing, and the outer advance still ends at its own 10 ms. */
  expectTrue(mvSimNowNs() == 10000000, "the clock after the advance");
  MvSimInputState input;
  expectCode(mvSimInputState(h, &input), 0, "input state");
  expectTrue(input.blocksDelivered == 10, "the blocks of 10 ms at 100 kS/s");
}

static void testDevices(void) {
  expectCode(mvSimReset(NULL, NULL, 0), 0, "reset");
  const int32_t analog = openDevice("EXAM_GENERATE");
  const int32_t counters = openDevice("EXAM_COUNTER");
  uint32_t value = 0;
  int32_t number = 0;
  MvSimOutputState output;
  expectCode(mvSimOutputState(analog, NULL), MV_ERR_NULL_POINTER,
             "output state: null");
  expectCode(mvSimOutputState(counters, &output), MV_ERR_NOT_SUPPORTED,
             "output state of the counter device");
  expectCode(mvSimOutputState(999, &output), MV_ERR_INVALID_HANDLE,
             "output state: bad handle");
  expectCode(mvSimOutputCode(analog, 0, &value), MV_ERR_NOT_RUNNING,
             "output code while nothing plays");
  /* Nothing plays here either, so the channel is checked before the running state. */
  expectCode(mvSimOutputCode(analog, 2, &value), MV_ERR_INVALID_CHANNEL,
             "output code of channel 2");
  MvSimInputSignal signal = {"ramp", 100, 2048, 50, 1};
  expectCode(mvSimSetInputSignal(analog, &signal), MV_ERR_INVALID_ARGUMENT,
             "an unknown signal kind");
  /* Only the kind changes, which shows that the other fields were not the reason for the refusal. */
  signal.kind = "constant";
  expectCode(mvSimSetInputSignal(analog, &signal), 0, "a constant signal");
  expectCode(Mv_Get_SingleAcquisition(analog, 2, &value), 0, "read it");
  expectCode((int32_t)value, 2048, "the constant level");
  expectCode(mvSimDeliverInputBlock(analog, &value, 1), MV_ERR_NOT_RUNNING,
             "a block without a data callback");
  expectCode(mvSimCounterValue(analog, 0, &value), MV_ERR_NOT_SUPPORTED,
             "counter of the analog device");
  expectCode(mvSimCounterValue(counters, 24, &value), MV_ERR_INVALID_COUNTER,
             "counter 24");
  expectCode(mvSimCounterParameter(counters, 0, 7, &number),
             MV_ERR_INVALID_PARAMETER, "parameter 7");
  expectCode(mvSimSetCounterValue(counters, 3, 1234), 0, "load counter 3");
  expectCode(mvSimCounterValue(counters, 3, &value), 0, "read counter 3");
  expectCode((int32_t)value, 1234, "its value");
  expectCode(mvSimRaiseInterrupt(counters, MV_IRQ_TIMER), 0, "raise");
  expectCode(mvSimPendingInterrupts(counters, &value), 0, "pending");
  expectCode((int32_t)value, 1, "one interrupt pending");
  /* A reset closes every device. */
  expectCode(mvSimReset(NULL, NULL, 0), 0, "reset");
  /* The old handle is refused even though the device was open when it was issued; a test has to
     open its devices again after a reset. */
  expectCode(mvSimCounterValue(counters, 3, &value), MV_ERR_INVALID_HANDLE,
             "a handle from before the reset");
}

int main(void) {
  testRules();
  testTextCopies();
  testClock();
  testAdvanceFromACallback();
  testDevices();
  printf("%s\n", failures ? "FAILED" : "ok");
  return failures ? EXIT_FAILURE : EXIT_SUCCESS;
}
