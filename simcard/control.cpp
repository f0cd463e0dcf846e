// The general part of the scripting interface.
#include <cmath>

#include "card/Card.h"
#include "simcard_control.h"

namespace simcard::control {

std::string reset() { return Card::instance().reset(std::string()); }

std::string reset(const std::string &tomlText) {
  return Card::instance().reset(tomlText);
}

std::string resetFromEnvironment() {
  return Card::instance().reset(std::nullopt);
}

std::string configFilePath() { return simcard::configFilePath(); }

std::string userConfigFilePath() { return simcard::userConfigFilePath(); }

void useVirtualClock() {
  Card::instance().clock().configure(Clock::Mode::Virtual);
}

void useRealClock(double speed) {
  Card::instance().clock().configure(Clock::Mode::Real, speed);
}

void advanceNs(int64_t nanoseconds) {
  Card::instance().clock().advance(nanoseconds);
}

void advanceMs(double milliseconds) {
  advanceNs(static_cast<int64_t>(std::llround(milliseconds * 1e6)));
}

int64_t nowNs() { return Card::instance().clock().now(); }

std::vector<JournalEntry> journal() {
  return Card::instance().journal().entries();
}

std::vector<JournalEntry> calls(const std::string &operation) {
  std::vector<JournalEntry> result;
  for (JournalEntry &entry : journal()) {
    if (entry.operation == operation)
      result.push_back(std::move(entry));
  }
  return result;
}

void clearJournal() { Card::instance().journal().clear(); }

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

} // namespace simcard::control
