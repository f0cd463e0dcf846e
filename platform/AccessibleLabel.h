// Labels for a screen reader where Qt finds none.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace platform {

// Relates the field to a label of that name, for assistive technology, and
// gives the field the name and the description. For a field whose label a
// sighted user reads in another frame than the field's own (a grid whose
// row labels stand in a column of their own, one label for a row of
// fields): Qt relates a field only to a label among its siblings that names
// it as its buddy, so the field gets such a label, never shown.
void relateLabel(QWidget *field, const QString &name,
                 const QString &description = {});

} // namespace platform
