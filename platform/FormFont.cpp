#include "FormFont.h"

#include <QFontDatabase>
#include <QWidget>

namespace platform {

QFont formFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  // Fonts with the widths of the original, in order of preference.
  static const QStringList sameWidths{
      QStringLiteral("MS Sans Serif"),   QStringLiteral("Arial"),
      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
      QStringLiteral("Nimbus Sans"),     QStringLiteral("Helvetica")};
  for (const QString &family : sameWidths) {
    if (QFontDatabase::hasFamily(family)) {
      font.setFamilies({family});
      return font;
    }
  }
  // Only a wider sans-serif font is installed (DejaVu Sans, about 14 %
  // wider): narrowed to the same widths, the captions still fit.
  font.setStretch(QFont::SemiCondensed);
  return font;
}

void applyFormFont(QWidget *window) { window->setFont(formFont()); }

} // namespace platform
