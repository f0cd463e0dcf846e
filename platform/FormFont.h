// The font of the example windows.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

// The windows were laid out for "MS Sans Serif" at 8 points, a bitmap font
// 11 pixels high. The family is kept (a system that has it uses it) and the
// size is given in pixels, with a sans-serif fall-back, so that every caption
// still fits the control it was measured for.
QFont formFont();

// Gives the window and every control without a font of its own the form
// font.
void applyFormFont(QWidget *window);

} // namespace platform
