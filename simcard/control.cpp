// The general part of the scripting interface.
#include <cmath>

#include "card/Card.h"
#include "card/ErrorCodes.h"
#include "simcard_control.h"

namespace simcard::control {

namespace {

// Whoever resets the card through this interface reads its journal: it is
// kept in memory from then on, unless the configuration says how many calls
// to keep (memory_journal = 0 measures the card as a program has it).
std::string resetAndKeepJournal(const std::optional<std::string> &text) {
  Card &card = Card::instance();
  std::string error = card.reset(text);
  // Read only after the reset, so the capacity follows the configuration now in force and not the
  // one before it.
  const auto config = card.config();
  // What is tested is whether the setting is present, not its number: a memory_journal of 0 is
  // passed on as capacity 0, while a missing configuration or an unset value gives
  // kScriptedCapacity.
  card.journal().setCapacity(config && config->memoryJournal
                                 ? *config->memoryJournal
                                 : Journal::kScriptedCapacity);
  return error;
}

} // namespace

// Passes a text that happens to be empty, which is not the same as the nullopt that
// resetFromEnvironment() passes for no text at all.
std::string reset() { return resetAndKeepJournal(std::string()); }

std::string reset(const std::string &tomlText) {
  return resetAndKeepJournal(tomlText);
}

std::string resetFromEnvironment() { return resetAndKeepJournal(std::nullopt); }

// The qualification is needed: a bare configFilePath() would find this very function and call
// itself without end. The same holds for userConfigFilePath() and isValidDeviceName().
std::string configFilePath() { return simcard::configFilePath(); }

std::string userConfigFilePath() { return simcard::userConfigFilePath(); }

void useVirtualClock() {
  Card::instance().clock().configure(Clock::Mode::Virtual);
}

void useRealClock(double speed) {
  Card::instance().clock().configure(Clock::Mode::Real, speed);
}

int32_t advanceNs(int64_t nanoseconds) {
  switch (Card::instance().clock().advance(nanoseconds)) {
  case Clock::Advance::Done:
    return MV_OK;
  case Clock::Advance::NotVirtual:
    return MV_ERR_INVALID_MODE;
  case Clock::Advance::TooFar:
    return MV_ERR_INVALID_ARGUMENT;
  case Clock::Advance::UnderWay:
    return MV_ERR_BUSY;
  }
  return MV_ERR_INTERNAL;
}

int32_t advanceMs(double milliseconds) {
  // Checked before the conversion, which a value beyond the nanosecond
  // count's range (or NaN) would make undefined.
  const double nanoseconds = milliseconds * 1e6;
  if (!(nanoseconds >= 0 && nanoseconds <= static_cast<double>(kLatestTime)))
    return MV_ERR_INVALID_ARGUMENT;
  return advanceNs(std::llround(nanoseconds));
}

int64_t nowNs() { return Card::instance().clock().now(); }

std::vector<JournalEntry> journal() {
  return Card::instance().journal().entries();
}

std::vector<JournalEntry> calls(const std::string &operation) {
  std::vector<JournalEntry> result;
  // journal() returns a vector of its own, which lives until the loop ends, so moving entries out
  // of it leaves the card's journal as it was.
  for (JournalEntry &entry : journal()) {
    if (entry.operation == operation)
      result.push_back(std::move(entry));
  }
  return result;
}

void clearJournal() {
  Card::instance().journal().clear();
  // Sets the capacity without looking at memory_journal, so a configured number of calls no longer
  // applies after this, until the next reset through this interface.
  Card::instance().journal().setCapacity(Journal::kScriptedCapacity);
}

void addFault(const std::string &operation, uint32_t call, int32_t code) {
  Card::instance().script().addFault({operation, call, code});
}

void addOverride(const std::string &operation, uint32_t call,
                 const std::string &out, int64_t value) {
  Card::instance().script().addOverride({operation, call, out, value});
}

void addOverride(const std::string &operation, uint32_t call,
                 const std::string &out, double value) {
  Card::instance().script().addOverride({operation, call, out, value});
}

void clearScript() { Card::instance().script().clear(); }

std::vector<ErrorText> errorCodes() { return errorTexts(); }

bool isValidDeviceName(const std::string &name) {
  return simcard::isValidDeviceName(name);
}

} // namespace simcard::control
