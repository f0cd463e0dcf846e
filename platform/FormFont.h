// The font of the example windows.
#pragma once

#include <QFont>

class QWidget;

namespace platform {

enum class FormFontWidth {
  // The widths of the original font.
  Regular,
  // Narrower, for a form whose captions only just fit their controls.
  Narrow,
};

// The windows were laid out for "MS Sans Serif" at 8 points, a bitmap font
// 11 pixels high. The form font is 11 pixels high too, in that family when
// the system has it, else in the first installed family of about the same
// widths (Narrow: of narrower widths), so that every caption still fits the
// control it was measured for. The package depends on fonts-urw-base35,
// which brings Nimbus Sans and Nimbus Sans Narrow.
QFont formFont(FormFontWidth width = FormFontWidth::Regular);

// Gives the window and every control without a font of its own the form
// font.
void applyFormFont(QWidget *window,
                   FormFontWidth width = FormFontWidth::Regular);

} // namespace platform
