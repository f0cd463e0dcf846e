/*
 * Keeps the rules with a count of matching calls for each, and decides which of them fire for a
 * call. One mutex guards the lists and counts; the atomic flags let a call skip it while no rule
 * is present.
 */
#include "Script.h"

namespace simcard {

void Script::addFault(const FaultRule &rule) {
  std::lock_guard lock(mutex_);
  faults_.push_back({rule, 0});
  hasFaults_ = true;
}

void Script::addOverride(const OverrideRule &rule) {
  std::lock_guard lock(mutex_);
  overrides_.push_back({rule, 0});
  hasOverrides_ = true;
}

void Script::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  overrides_.clear();
  hasFaults_ = false;
  hasOverrides_ = false;
}

// A rule counts the calls it matches from the moment it was added; call 0
// fires on every match, call k only on the k-th.
bool Script::fires(const std::string &ruleOp, uint32_t call,
                   std::string_view operation, uint64_t &seen) {
  if (ruleOp != "*" && ruleOp != operation)
    return false;
  ++seen;
  return call == 0 || seen == call;
}

std::optional<int32_t> Script::faultFor(std::string_view operation) {
  if (!hasFaults())
    return std::nullopt;
  std::lock_guard lock(mutex_);
  std::optional<int32_t> code;
  for (auto &fault : faults_) {
    // fires() comes before the test of code, so rules behind the winner still count this call.
    // With "*" rules for calls 1 and 2, the second would otherwise miss call 1 and fire on call 3.
    if (fires(fault.rule.operation, fault.rule.call, operation, fault.seen) &&
        !code)
      code = fault.rule.code;
  }
  return code;
}

std::vector<OverrideRule> Script::overridesFor(std::string_view operation) {
  if (!hasOverrides())
    return {};
  std::lock_guard lock(mutex_);
  std::vector<OverrideRule> result;
  for (auto &entry : overrides_) {
    if (fires(entry.rule.operation, entry.rule.call, operation, entry.seen))
      result.push_back(entry.rule);
  }
  return result;
}

} // namespace simcard
