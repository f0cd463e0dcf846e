// What a screen reader meets of the multi-row tabs: a page tab list of page
// tabs, each named after its page, selected while its page shows and
// switching to it when pressed. The tabs are checkable tool buttons, which
// Qt would present as a row of check boxes.
#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

class MultiRowTabAccessible : public QAccessibleWidget {
public:
  explicit MultiRowTabAccessible(QAbstractButton *tab);

  // Installs the factory that gives the bar and its tabs these roles (once).
  static void install();

  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;

private:
  QAbstractButton *tab() const;
};
