// irqdemo: the counter interrupt demo.
#include <QApplication>

#include "Application.h"
#include "exmaple_counter_form.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  TExample Example;
  // A failed start-up has already asked the application to end; the window
  // is then not shown at all.
  if (!platform::terminateRequested())
    Example.show();
  return app.exec();
}
