// The controls that the window's pages make alike: buttons named for the
// tests and assistive tools, and the line that reports a change's outcome.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace pagecontrols {

// A button whose accessible name is its text without the mnemonic.
QPushButton *button(const QString &text, const QString &name, QWidget *parent);
// The label under a page's buttons that says how a change went.
QLabel *statusLabel(const QString &name, const QString &accessibleName,
                    QWidget *parent);
// Shows `text` in the status label, in red for an error.
void report(QLabel *status, const QString &text, bool error);

} // namespace pagecontrols
