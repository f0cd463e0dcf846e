/*
 * Replaces a field's text, then rewinds the cursor, in that order.
 */
#include "EditText.h"

#include <QLineEdit>

namespace platform {

void setEditText(QLineEdit *edit, const QString &text) {
  edit->setText(text);
  edit->setCursorPosition(0);
}

} // namespace platform
