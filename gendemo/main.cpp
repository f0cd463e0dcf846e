// gendemo: drives the card's analog output and input through the driver
// library, which it loads at run time.
#include "RunProgram.h"
#include "example_dll.h"

int main(int argc, char *argv[]) {
  // The classic style draws group boxes with their caption on the frame,
  // the way the form was laid out.
  return platform::runProgram<TExample>(
      argc, argv, {QStringLiteral("gendemo"), QStringLiteral("Windows")});
}
