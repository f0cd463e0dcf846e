// The start-up shared by the programs: the application object, the one main
// window, the event loop, and the display of an error that escapes them.
#pragma once

#include <QApplication>
#include <QPixmap>
#include <QString>
#include <exception>

#include "Application.h"

class QWidget;

namespace platform {

struct ProgramSettings {
  // The desktop entry id ("gendemo" for gendemo.desktop), so that the
  // desktop matches the window with its entry and icon; the windows' own
  // icon is the program's built-in one of that name.
  QString desktopEntry;
  // A widget style by name; empty keeps the desktop's own.
  QString style;
};

// Gives the application its desktop entry, its windows' icon (the one the
// program has built in: :/icons/ENTRY-48.argb and -128.argb) and its style,
// and limits the threads that painting starts (limitPaintThreads).
void prepareApplication(const ProgramSettings &settings);

// A picture of the program's resources as the build stored it (raw pixels,
// see platform/icon_pixels.cpp); null when there is none or it is not
// whole.
QPixmap builtInIcon(const QString &resource);

// Lets Qt's painting use one thread of the global pool instead of one for
// each core. To be called before the first window is shown.
void limitPaintThreads();

// Shows the window unless its creation has asked the application to end
// (it then ends without showing anything), and runs the event loop.
void runMainWindow(QWidget &window);

// The application's standard display of an error that escaped start-up,
// window creation or the event loop.
void showEscapedError(const std::exception &error);

// The whole start-up: creates the application and the window of class
// Window, runs the loop until the application ends and returns the status
// its end was requested with (0 when the window was closed), 0 also after
// an escaped error has been shown.
template <class Window>
int runProgram(int &argc, char **argv, const ProgramSettings &settings) {
  QApplication app(argc, argv);
  prepareApplication(settings);
  try {
    Window window;
    runMainWindow(window);
  } catch (const std::exception &error) {
    showEscapedError(error);
    return 0;
  }
  return requestedExitStatus();
}

} // namespace platform
