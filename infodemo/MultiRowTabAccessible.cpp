#include "MultiRowTabAccessible.h"

#include <QAbstractButton>

#include "MultiRowTabBar.h"

namespace {

QAccessibleInterface *multiRowTabFactory(const QString &className,
                                         QObject *object) {
  if (className == QLatin1String("MultiRowTabBar"))
    return new QAccessibleWidget(static_cast<QWidget *>(object),
                                 QAccessible::PageTabList);
  if (className == QLatin1String("QToolButton") &&
      qobject_cast<MultiRowTabBar *>(object->parent()))
    return new MultiRowTabAccessible(static_cast<QAbstractButton *>(object));
  return nullptr;
}

} // namespace

MultiRowTabAccessible::MultiRowTabAccessible(QAbstractButton *tab)
    : QAccessibleWidget(tab, QAccessible::PageTab) {}

void MultiRowTabAccessible::install() {
  static const bool installed = [] {
    QAccessible::installFactory(multiRowTabFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

QAbstractButton *MultiRowTabAccessible::tab() const {
  return static_cast<QAbstractButton *>(widget());
}

QString MultiRowTabAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
    return tab()->text();
  if (t == QAccessible::Description &&
      widget()->accessibleDescription().isEmpty())
    return {};
  return QAccessibleWidget::text(t);
}

QAccessible::State MultiRowTabAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.selectable = true;
  state.selected = tab()->isChecked();
  state.checkable = false;
  state.checked = false;
  return state;
}

QStringList MultiRowTabAccessible::actionNames() const {
  return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void MultiRowTabAccessible::doAction(const QString &actionName) {
  if (actionName == pressAction())
    tab()->click();
  else
    QAccessibleWidget::doAction(actionName);
}
