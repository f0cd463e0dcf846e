// simcardmanager: the simulated card's administration window.
// simcardmanager [--config FILE] [--device NAME]
#include <QApplication>
#include <QCommandLineParser>

#include "ManagerWindow.h"
#include "RunProgram.h"

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("simcardmanager");
  QApplication::setApplicationVersion(SIMCARDMANAGER_VERSION);
  QGuiApplication::setDesktopFileName("simcardmanager");
  QCommandLineParser parser;
  parser.setApplicationDescription("Správa simulované karty morvik_vez01");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption config(
      "config", "Pracuje s tímto souborem místo souboru, který čte knihovna.",
      "SOUBOR");
  const QCommandLineOption device("device", "Otevře okno u tohoto zařízení.",
                                  "NÁZEV");
  parser.addOption(config);
  parser.addOption(device);
  parser.process(application);
  std::optional<std::string> configOption;
  if (parser.isSet(config))
    configOption = parser.value(config).toStdString();
  platform::limitPaintThreads();
  ManagerWindow window(configOption, parser.value(device));
  window.show();
  return application.exec();
}
