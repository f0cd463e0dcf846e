/*
 * Sets up the simulated card for a test and passes journal, script and clock calls on to mvsim.
 * The card's state lives there and not in the object, so two ScriptedCards alive together would
 * share it, and destroying either resets it for both. VirtualSleep ties platform sleeping to the
 * same clock.
 */
#include "ScriptedCard.h"

#include <QtGlobal>

#include <memory>

#include "Sleep.h"

ScriptedCard::ScriptedCard(const std::string &toml, ClockMode clock) {
  // A refused configuration does not stop the test here; the error is only kept for configError().
  configError_ = mvsim::reset(toml);
  if (clock == ClockMode::Virtual)
    mvsim::useVirtualClock();
}

ScriptedCard::~ScriptedCard() { mvsim::reset(); }

std::vector<mvsim::JournalEntry> ScriptedCard::journal() const {
  return mvsim::journal();
}

std::vector<mvsim::JournalEntry>
ScriptedCard::calls(const std::string &operation) const {
  return mvsim::calls(operation);
}

QStringList ScriptedCard::operations() const {
  QStringList names;
  for (const mvsim::JournalEntry &entry : journal())
    names << QString::fromStdString(entry.operation);
  return names;
}

void ScriptedCard::clearJournal() { mvsim::clearJournal(); }

namespace {

// qFatal ends the whole test program, not just the current test function.
void requireRule(int32_t code, const std::string &rule) {
  if (code != MV_OK)
    qFatal("the card refused the rule %s (code %d)", rule.c_str(), code);
}

} // namespace

void ScriptedCard::fail(const std::string &operation, uint32_t call,
                        int32_t code) {
  requireRule(mvsim::addFault(operation, call, code),
              "fault " + operation + " " + std::to_string(code));
}

void ScriptedCard::skip(const std::string &operation, uint32_t call) {
  requireRule(mvsim::addSkip(operation, call), "skip " + operation);
}

void ScriptedCard::override(const std::string &operation, uint32_t call,
                            const std::string &out, int64_t value) {
  requireRule(mvsim::addOverride(operation, call, out, value),
              "override " + operation + " " + out);
}

void ScriptedCard::advanceMs(double milliseconds) {
  mvsim::advanceMs(milliseconds);
}

VirtualSleep::VirtualSleep() : slept_(std::make_shared<uint64_t>(0)) {
  // The lambda holds its own share of the counter, so the counter stays valid for as long as the
  // installed function exists.
  platform::setSleepFunction([slept = slept_](uint32_t ms) {
    *slept += ms;
    mvsim::advanceMs(ms);
  });
}

VirtualSleep::~VirtualSleep() { platform::setSleepFunction({}); }
