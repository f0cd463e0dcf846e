// infodemo: lists the parameters of every device type that the driver
// library knows. Opens no device.
#include "RunProgram.h"
#include "example_info.h"

int main(int argc, char *argv[]) {
  return platform::runProgram<TForm1>(argc, argv,
                                      {QStringLiteral("infodemo"), {}});
}
