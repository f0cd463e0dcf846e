#include "FormFontScope.h"

#include <QApplication>
#include <QWidget>

namespace platform {

FormFontScope::FormFontScope(QWidget *window, FormFontWidth width)
    : applicationFont_(QApplication::font()) {
  applyFormFont(window, width);
  QApplication::setFont(window->font());
}

FormFontScope::~FormFontScope() { QApplication::setFont(applicationFont_); }

} // namespace platform
