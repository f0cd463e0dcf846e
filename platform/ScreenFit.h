// Windows that open wholly on a small or scaled screen.
#pragma once

#include <QSize>

class QWidget;

namespace platform {

// Shows the window where it was placed (a window given no place: in the
// middle of its screen), moved as little as it takes for the
// window and its frame to lie on the available part of its screen (a form
// placed for a large screen, opened on 1280 x 720 or on a 1920 x 1080
// screen at 150 %, would reach below the screen's edge). Before the window
// is shown its frame is not known: frameAllowance() is allowed for.
// (Moving it again once framed is not reliable: window managers differ in
// whether a move of a mapped window places its frame or its contents.)
void showOnScreen(QWidget *window);

// The room a window manager's frame may take around a window, its title
// bar and where it puts the frame of a window asked for at a place: four
// times the window's font height above and below together, a pixel at
// either side (Openbox's title and border take about two font heights, and
// it may put a window it is asked to place at the top a title lower).
QSize frameAllowance(const QWidget *window);

} // namespace platform
