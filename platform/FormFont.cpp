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

// Whether the family is installed. The list of installed families is
// already at hand once the font database is loaded; QFontDatabase::hasFamily
// would ask fontconfig to resolve each name as an alias first, which costs
// more than the rest of choosing the font. Where several foundries make a
// family, the list names it once for each, as "Family [foundry]".
bool isInstalled(const QStringList &installed, const QString &family) {
  for (const QString &entry : installed) {
    const qsizetype foundry = entry.indexOf(QLatin1String(" ["));
    const QStringView name =
        foundry < 0 ? QStringView(entry) : QStringView(entry).left(foundry);
    if (name.compare(family, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

} // namespace

QFont formFont(FormFontWidth width) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  const QStringList installed = QFontDatabase::families();
  for (const QString &family : familiesOf(width)) {
    if (isInstalled(installed, family)) {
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
