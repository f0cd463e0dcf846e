#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

namespace {

// The shift along one axis that brings [low, high] within [least, most]:
// none when it lies within, else to the far edge, and where it is larger
// than the room, its start to the room's start.
int shiftInto(int low, int high, int least, int most) {
  int shift = high > most ? most - high : 0;
  if (low + shift < least)
    shift = least - low;
  return shift;
}

} // namespace

QSize frameAllowance(const QWidget *window) {
  return {2, 4 * window->fontMetrics().height() + 1};
}

void showOnScreen(QWidget *window) {
  const QScreen *screen =
      QGuiApplication::screenAt(window->geometry().center());
  if (!screen)
    screen = window->screen();
  if (screen) {
    // Until it is shown, the window's place is where its frame will start.
    const QRect room = screen->availableGeometry();
    // A window that was given no place is put in the middle, where the
    // window manager could not take it to an edge.
    if (!window->testAttribute(Qt::WA_Moved)) {
      QRect centred(QPoint(), window->size() + frameAllowance(window));
      centred.moveCenter(room.center());
      window->move(centred.topLeft());
    }
    const QRect frame(window->pos(), window->size() + frameAllowance(window));
    window->move(window->pos() + QPoint(shiftInto(frame.left(), frame.right(),
                                                  room.left(), room.right()),
                                        shiftInto(frame.top(), frame.bottom(),
                                                  room.top(), room.bottom())));
  }
  window->show();
}

} // namespace platform
