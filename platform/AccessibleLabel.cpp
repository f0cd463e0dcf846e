/*
 * Gives a field a hidden buddy label as a sibling, owned and deleted by their common parent.
 */
#include "AccessibleLabel.h"

#include <QLabel>
#include <QWidget>

namespace platform {

void relateLabel(QWidget *field, const QString &name,
                 const QString &description) {
  auto *label = new QLabel(name, field->parentWidget());
  label->setObjectName(field->objectName() + QStringLiteral("_label"));
  label->setBuddy(field);
  // Hidden explicitly, the label stays hidden when its parent is shown later.
  label->setVisible(false);
  field->setAccessibleName(name);
  if (!description.isEmpty())
    field->setAccessibleDescription(description);
}

} // namespace platform
