/*
 * Builds a page's buttons and status line and colours that line by outcome; the widgets belong to
 * the Qt parent passed in.
 */
#include "PageControls.h"

#include <QLabel>
#include <QPushButton>

namespace pagecontrols {

QPushButton *button(const QString &text, const QString &name, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAccessibleName(QString(text).remove('&'));
  return button;
}

QLabel *statusLabel(const QString &name, const QString &accessibleName,
                    QWidget *parent) {
  auto *status = new QLabel(parent);
  status->setObjectName(name);
  status->setWordWrap(true);
  status->setAccessibleName(accessibleName);
  return status;
}

void report(QLabel *status, const QString &text, bool error) {
  status->setText(text);
  // An empty style sheet takes the red of an earlier error off again.
  status->setStyleSheet(error ? "color: #b00020;" : QString());
}

} // namespace pagecontrols
