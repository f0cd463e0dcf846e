#include "FormFontScope.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform {

// The font is lent through QGuiApplication: QApplication::setFont without a
// class name also empties the fonts set for classes of widget (those a
// desktop theme gives message boxes, menus and tool tips), and they would
// not come back with the application's font.
FormFontScope::FormFontScope(QWidget *window, FormFontWidth width)
    : applicationFont_(QGuiApplication::font()) {
  applyFormFont(window, width);
  QGuiApplication::setFont(window->font());
}

FormFontScope::~FormFontScope() { QGuiApplication::setFont(applicationFont_); }

} // namespace platform
