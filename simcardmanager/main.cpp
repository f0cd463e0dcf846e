// simcardmanager: the simulated card's administration window.
// simcardmanager [--config FILE] [--device NAME]
#include <QApplication>

#include <cstdio>

#include "ManagerArguments.h"
#include "ManagerWindow.h"
#include "MessageBox.h"
#include "RunProgram.h"

namespace {

void print(FILE *stream, const QString &text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char *argv[]) {
  QStringList arguments;
  for (int index = 1; index < argc; ++index)
    arguments << QString::fromLocal8Bit(argv[index]);
  const ManagerArguments options = ManagerArguments::parse(arguments);
  switch (options.action()) {
  case ManagerArguments::Action::Help:
    print(stdout, ManagerArguments::helpText());
    return 0;
  case ManagerArguments::Action::Version:
    print(stdout, "simcardmanager " SIMCARDMANAGER_VERSION "\n");
    return 0;
  case ManagerArguments::Action::Error:
    print(stderr, "simcardmanager: " + options.error() +
                      "\nPoužití: simcardmanager --help\n");
    return 2;
  case ManagerArguments::Action::Run:
    break;
  }
  // Qt gets no argument of the command line: it would take any it knows
  // (a device named "-reverse") as its own.
  int qtArgc = 1;
  char *qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setApplicationName("simcardmanager");
  QApplication::setApplicationVersion(SIMCARDMANAGER_VERSION);
  // The desktop entry, so that the window and its entry match, and the
  // window's icon.
  platform::prepareApplication({QStringLiteral("simcardmanager"), {}});
  ManagerWindow window(options.config());
  if (!options.device().isEmpty() && !window.openAt(options.device())) {
    const QString text = "Zařízení „" + options.device() +
                         "“ není zaregistrováno; okno se neotevře.";
    print(stderr, "simcardmanager: " + text + "\n");
    platform::messageBox(nullptr, text, "Neznámé zařízení",
                         platform::MB_OK | platform::MB_ICONERROR);
    return 1;
  }
  window.show();
  return application.exec();
}
