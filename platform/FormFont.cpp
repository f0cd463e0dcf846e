#include "FormFont.h"

#include <QWidget>

namespace platform {

QFont formFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

void applyFormFont(QWidget *window) { window->setFont(formFont()); }

} // namespace platform
