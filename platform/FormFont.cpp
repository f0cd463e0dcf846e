#include "FormFont.h"

#include <QFontDatabase>
#include <QWidget>

namespace platform {

namespace {

// Families in order of preference, the original first.
const QStringList &familiesOf(FormFontWidth width) {
  static const QStringList regular{
      QStringLiteral("MS Sans Serif"),   QStringLiteral("Arial"),
      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
      QStringLiteral("Nimbus Sans"),     QStringLiteral("Helvetica")};
  static const QStringList narrow{
      QStringLiteral("MS Sans Serif"), QStringLiteral("Nimbus Sans Narrow"),
      QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
      QStringLiteral("DejaVu Sans Condensed")};
  return width == FormFontWidth::Narrow ? narrow : regular;
}

} // namespace

QFont formFont(FormFontWidth width) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  for (const QString &family : familiesOf(width)) {
    if (QFontDatabase::hasFamily(family)) {
      font.setFamilies({family});
      return font;
    }
  }
  // Only a wider sans-serif font is installed (DejaVu Sans, about 14 %
  // wider): narrowed where the font can be, the captions come closer to
  // fitting.
  font.setStretch(width == FormFontWidth::Narrow ? QFont::Condensed
                                                 : QFont::SemiCondensed);
  return font;
}

void applyFormFont(QWidget *window, FormFontWidth width) {
  window->setFont(formFont(width));
}

} // namespace platform
