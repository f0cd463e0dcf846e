// simcardmonitor: watches the programs that have the simulated card loaded.
#include <QApplication>

#include "MonitorWindow.h"
#include "RunProgram.h"
#include "ScreenFit.h"

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("simcardmonitor"));
  // The desktop entry, so that the window and its entry match, and the
  // window's icon.
  platform::prepareApplication({QStringLiteral("simcardmonitor"), {}});
  MonitorWindow window;
  platform::showOnScreen(&window);
  return QApplication::exec();
}
