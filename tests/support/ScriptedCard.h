// A simulated card set up for one test: a fresh configuration, optionally
// the virtual clock, and shortcuts to the journal and the script. Everything
// is reset again when it goes out of scope.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "MvSim.h"

class ScriptedCard {
public:
  enum class ClockMode { Real, Virtual };

  // The built-in configuration, extended by `toml` when given.
  explicit ScriptedCard(const std::string &toml = {},
                        ClockMode clock = ClockMode::Virtual);
  ~ScriptedCard();
  ScriptedCard(const ScriptedCard &) = delete;
  ScriptedCard &operator=(const ScriptedCard &) = delete;

  // The configuration error, empty when the configuration was accepted.
  const std::string &configError() const { return configError_; }

  std::vector<mvsim::JournalEntry> journal() const;
  std::vector<mvsim::JournalEntry> calls(const std::string &operation) const;
  // The operation names of the journal, in call order.
  QStringList operations() const;
  void clearJournal();

  // The rules of the scripting interface; a rule the card refuses ends the
  // test, so that no test runs without the rule it relies on.
  void fail(const std::string &operation, uint32_t call,
            int32_t code = MV_ERR_SIMULATED_FAULT);
  // The call answers 0 and the card does nothing (mvSimAddSkip).
  void skip(const std::string &operation, uint32_t call);
  void override(const std::string &operation, uint32_t call,
                const std::string &out, int64_t value);

  void advanceMs(double milliseconds);

private:
  std::string configError_;
};

// While alive, platform::Sleep advances the card's virtual clock instead of
// pausing the thread.
class VirtualSleep {
public:
  VirtualSleep();
  ~VirtualSleep();
  VirtualSleep(const VirtualSleep &) = delete;
  VirtualSleep &operator=(const VirtualSleep &) = delete;
  // Milliseconds slept since construction.
  uint64_t sleptMs() const { return *slept_; }

private:
  std::shared_ptr<uint64_t> slept_;
};
