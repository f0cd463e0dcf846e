/*
 * Passes a test's script and queries on to the simulator's control functions, keeping only the
 * configuration error itself. The journal and faults live behind those free functions, so a second
 * card resets what the first one set up. VirtualSleep sends platform::Sleep to the same clock.
 */
#include "ScriptedCard.h"

#include <memory>

#include "Sleep.h"

ScriptedCard::ScriptedCard(const std::string &toml, ClockMode clock) {
  // The error is only stored, so a test must check configError() itself.
  configError_ = simcard::control::reset(toml);
  if (clock == ClockMode::Virtual)
    simcard::control::useVirtualClock();
}

ScriptedCard::~ScriptedCard() { simcard::control::reset(); }

std::vector<simcard::JournalEntry> ScriptedCard::journal() const {
  return simcard::control::journal();
}

std::vector<simcard::JournalEntry>
ScriptedCard::calls(const std::string &operation) const {
  return simcard::control::calls(operation);
}

QStringList ScriptedCard::operations() const {
  QStringList names;
  for (const simcard::JournalEntry &entry : journal())
    names << QString::fromStdString(entry.operation);
  return names;
}

void ScriptedCard::clearJournal() { simcard::control::clearJournal(); }

void ScriptedCard::fail(const std::string &operation, uint32_t call,
                        int32_t code) {
  simcard::control::addFault(operation, call, code);
}

void ScriptedCard::override(const std::string &operation, uint32_t call,
                            const std::string &out, int64_t value) {
  simcard::control::addOverride(operation, call, out, value);
}

void ScriptedCard::advanceMs(double milliseconds) {
  simcard::control::advanceMs(milliseconds);
}

VirtualSleep::VirtualSleep() : slept_(std::make_shared<uint64_t>(0)) {
  // The lambda shares ownership of the counter, so it never dangles; sleeps of 20 and 30 make
  // sleptMs() 50.
  platform::setSleepFunction([slept = slept_](uint32_t ms) {
    *slept += ms;
    simcard::control::advanceMs(ms);
  });
}

// Sets an empty function, not the earlier one, so an inner object's end also ends an outer one's
// effect.
VirtualSleep::~VirtualSleep() { platform::setSleepFunction({}); }
