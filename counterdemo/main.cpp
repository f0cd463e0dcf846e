// counterdemo: the counter bank reader.
#include "RunProgram.h"
#include "exmaple_counter_form.h"

int main(int argc, char *argv[]) {
  return platform::runProgram<TExample>(argc, argv,
                                        {QStringLiteral("counterdemo"), {}});
}
