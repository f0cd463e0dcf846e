// Fault sweeps: a handler runs once on a fresh card to learn its library
// calls from the journal; then, on a fresh card and a fresh window for each
// k, exactly its k-th call fails, and the test checks what the handler does
// about it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedCard.h"

namespace platform {
struct MessageRequest;
}

// One call of a handler: the operation and which of its calls it was,
// counted from 1 since the journal was cleared. Failing "the 3rd call of
// Mv_Set_Buffer_Data" rather than "the 9th call of anything" keeps calls of
// other threads (a worker's waits) out of the count.
struct SweptCall {
  std::string operation;
  uint32_t occurrence = 0;

  // "Mv_Set_Buffer_Data#3", and back.
  QString text() const;
  static SweptCall fromText(const QString &text);
};

namespace faultsweep {

// The error-text query that follows a failure is the error box's own, not a
// step of the handler.
inline const QStringList kNotSwept{QStringLiteral("Mv_Get_ErrorMessage")};

// The journal's calls in call order, leaving out the operations in `skip`.
std::vector<SweptCall> callsOf(const std::vector<mvsim::JournalEntry> &journal,
                               const QStringList &skip = kNotSwept);
// The same as texts, for comparing a faulty run with the baseline.
QStringList callTexts(const std::vector<mvsim::JournalEntry> &journal,
                      const QStringList &skip = kNotSwept);
QStringList texts(const std::vector<SweptCall> &calls);

// The columns of a sweep's table: the scenario, the baseline calls as texts
// and k, the number of the call that fails (from 1).
void addColumns();
// One row for each k of the baseline: "scenario k=3 Mv_Get_Counter#2".
void addRows(const QString &scenario, const std::vector<SweptCall> &baseline);

// Makes exactly this call fail with MV_ERR_SIMULATED_FAULT (counted from
// now, like the journal after clearJournal()).
void fail(ScriptedCard &card, const SweptCall &call);

// The result of that call in the journal; empty when it was not made.
std::optional<int32_t> resultOf(const std::vector<mvsim::JournalEntry> &journal,
                                const SweptCall &call);

// The library's caption and text for a code, read from the card's table so
// that looking them up adds nothing to the journal.
std::pair<QString, QString> libraryMessage(int32_t code);
// Whether the box is the library's error box for the simulated fault.
bool isFaultBox(const platform::MessageRequest &box);

} // namespace faultsweep
