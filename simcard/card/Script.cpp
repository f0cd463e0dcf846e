#include "Script.h"

namespace simcard {

void Script::addFault(const FaultRule &rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back({rule, 0});
}

void Script::addOverride(const OverrideRule &rule) {
  std::lock_guard lock(mutex_);
  overrides_.push_back({rule, 0});
}

void Script::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  overrides_.clear();
}

// A rule counts the calls it matches from the moment it was added; call 0
// fires on every match, call k only on the k-th.
bool Script::fires(const std::string &ruleOp, uint32_t call,
                   const std::string &operation, uint64_t &seen) {
  if (ruleOp != "*" && ruleOp != operation)
    return false;
  ++seen;
  return call == 0 || seen == call;
}

std::optional<int32_t> Script::faultFor(const std::string &operation) {
  std::lock_guard lock(mutex_);
  std::optional<int32_t> code;
  for (auto &fault : faults_) {
    if (fires(fault.rule.operation, fault.rule.call, operation, fault.seen) &&
        !code)
      code = fault.rule.code;
  }
  return code;
}

std::vector<OverrideRule> Script::overridesFor(const std::string &operation) {
  std::lock_guard lock(mutex_);
  std::vector<OverrideRule> result;
  for (auto &entry : overrides_) {
    if (fires(entry.rule.operation, entry.rule.call, operation, entry.seen))
      result.push_back(entry.rule);
  }
  return result;
}

} // namespace simcard
