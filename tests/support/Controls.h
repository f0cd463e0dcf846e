// Finding a window's controls by object name and using them as a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QWidget>

// The control of that name and class inside `window`; fails the test (and
// returns null) when there is none.
template <class T> T *control(QWidget *window, const char *name) {
  T *found = window->findChild<T *>(QString::fromLatin1(name));
  if (!found)
    QTest::qFail(qPrintable(QStringLiteral("no control named %1")
                                .arg(QString::fromLatin1(name))),
                 __FILE__, __LINE__);
  return found;
}

// Clicks a button like a user; the button must exist and be enabled.
inline void click(QWidget *window, const char *name) {
  if (auto *button = control<QAbstractButton>(window, name))
    QTest::mouseClick(button, Qt::LeftButton);
}

// The visible top-level windows, for checking that a test left none open.
inline QWidgetList visibleTopLevels() {
  QWidgetList result;
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (w->isVisible())
      result << w;
  }
  return result;
}
