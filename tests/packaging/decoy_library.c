/* A library named like the driver library, left in the folder a program is
   started from. Loading it is a fault: it says so and ends the process. */
#include <stdio.h>
#include <unistd.h>

__attribute__((constructor)) static void refuseToLoad(void) {
  static const char message[] = "DECOY libmorvik_vez01.so LOADED\n";
  if (write(2, message, sizeof message - 1) < 0)
    _exit(43);
  _exit(42);
}
