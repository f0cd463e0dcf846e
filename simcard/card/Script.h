// Scripted behaviour for tests and for trying failures by hand: fault rules
// that make chosen calls fail, and overrides of out-values.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Config.h"

namespace simcard {

class Script {
public:
  void addFault(const FaultRule &rule);
  void addOverride(const OverrideRule &rule);
  void clear();

  // Whether any rule is in force: without one a call looks no further.
  bool hasFaults() const { return hasFaults_.load(std::memory_order_relaxed); }
  bool hasOverrides() const {
    return hasOverrides_.load(std::memory_order_relaxed);
  }

  // Counts this call of `operation` against every rule; returns the code of
  // the first fault rule that fires.
  std::optional<int32_t> faultFor(std::string_view operation);
  // The overrides that fire for this call of `operation`.
  std::vector<OverrideRule> overridesFor(std::string_view operation);

private:
  template <class Rule> struct Counted {
    Rule rule;
    uint64_t seen = 0;
  };
  static bool fires(const std::string &ruleOp, uint32_t call,
                    std::string_view operation, uint64_t &seen);

  std::mutex mutex_;
  std::vector<Counted<FaultRule>> faults_;
  std::vector<Counted<OverrideRule>> overrides_;
  std::atomic<bool> hasFaults_ = false;
  std::atomic<bool> hasOverrides_ = false;
};

} // namespace simcard
