// The controls that the window's pages make alike: buttons named for the
// tests and assistive tools, and the line that reports a change's outcome.
#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class QWidget;

namespace pagecontrols {

// A button whose accessible name is its text without the mnemonic.
QPushButton *button(const QString &text, const QString &name, QWidget *parent);
// The label under a page's buttons that says how a change went;
// `description` says what it is to a screen reader, which reads its text
// as its name.
QLabel *statusLabel(const QString &name, const QString &description,
                    QWidget *parent);
// A page or a part of one in a scroll area, so that nothing of it is cut
// off on a small screen or at a large scale; `content` may come later.
QScrollArea *scrolled(QWidget *content = nullptr);
// Gives the table's last column the width the others leave, whatever the
// other columns are sized to later (a column sized to its contents once
// would otherwise keep that width and scroll sideways).
void stretchLastColumn(QTableView *table);
// Sizes the columns but the last (which stretches) to their contents.
void fitColumns(QTableView *table);
// Gives a field the reason it refuses what was typed as its description,
// which a screen reader reads with it; an empty reason clears it.
void describeRefusal(QWidget *field, const QString &reason);
// Shows `text` in the status label, in red for an error.
void report(QLabel *status, const QString &text, bool error);

} // namespace pagecontrols
