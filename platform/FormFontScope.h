// The form font on a window while its controls are created.
#pragma once

#include <QFont>

#include "FormFont.h"

class QWidget;

namespace platform {

// Gives the window the form font (applyFormFont) and, while the scope
// lasts, makes it the application's font too; the application's own font
// comes back at the end. A line edit lays its text out in the application's
// font before it takes the font of its window, and loading that other font
// only for this cost irqdemo a twentieth of its start-up. Widgets of their
// own (message boxes, menus) are made after the scope, in the application's
// font as before; the font is then one the program has set, which a change
// of the desktop's font while the program runs no longer replaces. The
// fonts a theme sets for classes of widget stay as they were.
class FormFontScope {
public:
  explicit FormFontScope(QWidget *window,
                         FormFontWidth width = FormFontWidth::Regular);
  ~FormFontScope();

  FormFontScope(const FormFontScope &) = delete;
  FormFontScope &operator=(const FormFontScope &) = delete;

private:
  QFont applicationFont_;
};

} // namespace platform
