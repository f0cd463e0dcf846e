// Writing a display field the way the form's edit controls show text.
#pragma once

#include <QString>

class QLineEdit;

namespace platform {

// Sets the text of a field and shows its beginning. QLineEdit leaves the
// cursor at the end of a text it is given, so a text longer than the field
// would show only its last characters (":046.50180664063" for
// 2046.50180664063 in an 81-pixel field); the form's edits show the first.
void setEditText(QLineEdit *edit, const QString &text);

} // namespace platform
