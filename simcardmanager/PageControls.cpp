/*
 * Makes the small widgets the pages share and sets their look and accessible texts; the functions
 * keep no state, and a widget made here belongs to the parent or layout that takes it.
 */
#include "PageControls.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace pagecontrols {

QPushButton *button(const QString &text, const QString &name, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAccessibleName(QString(text).remove('&'));
  return button;
}

QLabel *statusLabel(const QString &name, const QString &description,
                    QWidget *parent) {
  auto *status = new QLabel(parent);
  status->setObjectName(name);
  status->setWordWrap(true);
  // Named by its text, which a screen reader reads as it changes.
  status->setAccessibleDescription(description);
  return status;
}

QScrollArea *scrolled(QWidget *content) {
  auto *area = new QScrollArea;
  if (content)
    area->setWidget(content);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

void stretchLastColumn(QTableView *table) {
  QHeaderView *header = table->horizontalHeader();
  // The table must have its columns by now: with none, the index here would be -1.
  header->setSectionResizeMode(header->count() - 1, QHeaderView::Stretch);
}

void fitColumns(QTableView *table) {
  // With four columns this sizes 0 to 2; testing column + 1 leaves the stretched one out and does
  // nothing for a table without columns.
  for (int column = 0; column + 1 < table->horizontalHeader()->count();
       ++column)
    table->resizeColumnToContents(column);
}

void describeRefusal(QWidget *field, const QString &reason) {
  field->setAccessibleDescription(
      reason.isEmpty() ? QString() : "Neplatná hodnota: " + reason);
}

void report(QLabel *status, const QString &text, bool error) {
  status->setText(text);
  status->setStyleSheet(error ? "color: #b00020;" : QString());
}

} // namespace pagecontrols
