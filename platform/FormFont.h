// The font of the example windows.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

// The windows were laid out for "MS Sans Serif" at 8 points, a bitmap font
// 11 pixels high. The form font is 11 pixels high too, in that family when
// the system has it, else in a sans-serif font of about the same widths (or a
// wider one narrowed to them), so that every caption still fits the control
// it was measured for.
QFont formFont();

// Gives the window and every control without a font of its own the form
// font.
void applyFormFont(QWidget *window);

} // namespace platform
