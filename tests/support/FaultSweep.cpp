/*
 * Turns a card journal into numbered calls, puts them into test rows as text, and turns such a
 * text back into the call to fail. Each operation has its own count from 1, and resultOf() counts
 * as callsOf() does, so a call learned in the baseline can be found again in a faulty run. This
 * holds only if both journals start at the same point of the scenario.
 */
#include "FaultSweep.h"

#include <QTest>
#include <map>

#include "MessageBox.h"

QString SweptCall::text() const {
  return QStringLiteral("%1#%2")
      .arg(QString::fromStdString(operation))
      .arg(occurrence);
}

SweptCall SweptCall::fromText(const QString &text) {
  // Splits at the last '#': "Mv_Get_Counter#2" gives "Mv_Get_Counter" and 2.
  const qsizetype hash = text.lastIndexOf(QLatin1Char('#'));
  return {text.left(hash).toStdString(), text.mid(hash + 1).toUInt()};
}

namespace faultsweep {

std::vector<SweptCall> callsOf(const std::vector<mvsim::JournalEntry> &journal,
                               const QStringList &skip) {
  std::vector<SweptCall> calls;
  std::map<std::string, uint32_t> seen;
  for (const mvsim::JournalEntry &entry : journal) {
    if (skip.contains(QString::fromStdString(entry.operation)))
      continue;
    // A new map entry starts at 0 and is raised before use, so the calls A, B, A become A#1, B#1,
    // A#2.
    calls.push_back({entry.operation, ++seen[entry.operation]});
  }
  return calls;
}

QStringList callTexts(const std::vector<mvsim::JournalEntry> &journal,
                      const QStringList &skip) {
  return texts(callsOf(journal, skip));
}

QStringList texts(const std::vector<SweptCall> &calls) {
  QStringList result;
  for (const SweptCall &call : calls)
    result << call.text();
  return result;
}

void addColumns() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<QStringList>("baseline");
  QTest::addColumn<int>("k");
}

void addRows(const QString &scenario, const std::vector<SweptCall> &baseline) {
  const QStringList calls = texts(baseline);
  for (int k = 1; k <= calls.size(); ++k) {
    // Every row carries the whole baseline, in the column order of addColumns(), while k - 1 picks
    // the call that names the row.
    QTest::addRow("%s k=%d %s", qPrintable(scenario), k,
                  qPrintable(calls[k - 1]))
        << scenario << calls << k;
  }
}

void fail(ScriptedCard &card, const SweptCall &call) {
  card.fail(call.operation, call.occurrence, MV_ERR_SIMULATED_FAULT);
}

std::optional<int32_t> resultOf(const std::vector<mvsim::JournalEntry> &journal,
                                const SweptCall &call) {
  uint32_t seen = 0;
  for (const mvsim::JournalEntry &entry : journal) {
    // The name is compared first, so calls of other operations leave the count alone.
    if (entry.operation == call.operation && ++seen == call.occurrence)
      return entry.result;
  }
  return std::nullopt;
}

std::pair<QString, QString> libraryMessage(int32_t code) {
  for (const mvsim::ErrorText &entry : mvsim::errorCodes()) {
    if (entry.code == code)
      return {QString::fromUtf8(entry.caption), QString::fromUtf8(entry.text)};
  }
  // A code that is not in the table gives two null strings.
  return {};
}

bool isFaultBox(const platform::MessageRequest &box) {
  const auto [caption, text] = libraryMessage(MV_ERR_SIMULATED_FAULT);
  return box.kind == platform::MessageRequest::Kind::Box &&
         box.caption == caption && box.text == text && box.hasErrorIcon();
}

} // namespace faultsweep
