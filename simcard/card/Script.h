// Scripted behaviour for tests and for trying failures by hand: fault rules
// that make chosen calls fail, and overrides of out-values.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Config.h"

namespace simcard {

class Script {
public:
  void addFault(const FaultRule &rule);
  void addOverride(const OverrideRule &rule);
  void clear();

  // Counts this call of `operation` against every rule; returns the code of
  // the first fault rule that fires.
  std::optional<int32_t> faultFor(const std::string &operation);
  // The overrides that fire for this call of `operation`.
  std::vector<OverrideRule> overridesFor(const std::string &operation);

private:
  template <class Rule> struct Counted {
    Rule rule;
    uint64_t seen = 0;
  };
  static bool fires(const std::string &ruleOp, uint32_t call,
                    const std::string &operation, uint64_t &seen);

  std::mutex mutex_;
  std::vector<Counted<FaultRule>> faults_;
  std::vector<Counted<OverrideRule>> overrides_;
};

} // namespace simcard
