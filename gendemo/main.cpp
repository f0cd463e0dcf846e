// gendemo: drives the card's analog output and input through the driver
// library, which it loads at run time.
#include <QApplication>
#include <exception>

#include "Application.h"
#include "MessageBox.h"
#include "example_dll.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // The classic style draws group boxes with their caption on the frame,
  // the way the form was laid out.
  QApplication::setStyle(QStringLiteral("Windows"));
  try {
    TExample window;
    // A failed start-up has already asked the application to end; the
    // window is then not shown at all.
    if (!platform::terminateRequested())
      window.show();
    app.exec();
  } catch (const std::exception &error) {
    // The application's standard display of an error that escaped.
    platform::messageBox(nullptr, QString::fromLocal8Bit(error.what()),
                         QApplication::applicationName(),
                         platform::MB_OK | platform::MB_ICONERROR);
  }
  return 0;
}
