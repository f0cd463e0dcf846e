// The scripting interface in C (morvik_vez01_sim.h): each function answers
// through the C++ one of simcard_control.h, so both have one behaviour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include <map>
#include <mutex>

#include "CopyText.h"
#include "ExportedStates.h"
#include "card/Card.h"
#include "card/DeviceName.h"
#include "card/PlugRequester.h"
#include "card/Schema.h"
#include "card/SegmentFolder.h"
#include "morvik_vez01_sim.h"
#include "simcard_control.h"

namespace control = simcard::control;
using simcard::Card;
using simcard::copyText;
using simcard::Device;
namespace schema = simcard::schema;

namespace {

// An empty error text means success. The text is copied in both cases, so after an accepted
// configuration the caller gets an empty text and not a message left from an earlier call.
int32_t resetResult(const std::string &error, char *buffer, size_t size) {
  copyText(error, buffer, size);
  return error.empty() ? MV_OK : MV_ERR_CONFIG;
}

// A rule names an exported operation or "*"; the schema judges it as it
// judges the file's rules.
bool isRuleOperation(const char *operation) {
  // The operation must not be null, since a string_view cannot be made from a null pointer;
  // ruleRefused tests that first.
  const std::string_view name(operation);
  return name == "*" || schema::isOperation(name);
}

// Why a rule's names are refused: 3 for a null one, 6 for a name that is
// neither an exported operation nor "*"; 0 when they are sound.
int32_t ruleRefused(const char *operation, const char *out) {
  // Only null is refused for the out-value's name here; whether the operation has such a value is
  // judged in addOverride. Rules without an out-value pass "" to get past this test.
  if (!operation || !out)
    return MV_ERR_NULL_POINTER;
  return isRuleOperation(operation) ? MV_OK : MV_ERR_INVALID_ARGUMENT;
}

// A code a fault may make a call answer, as the file's fault.code is
// judged: one of the error table, so that Mv_Get_ErrorMessage knows every
// code a call returns.
bool isFaultCode(int32_t code) {
  // The code is wrapped in a TOML node so that the schema's judge can treat it like a value read
  // from a file. The node is local and has to outlive the judge call.
  const toml::value<int64_t> value(code);
  return schema::judge(schema::key("fault.code"), &value).accepted();
}

// An override as the file's [[override]] is judged: an out-value its
// operation has and a finite value (6 otherwise).
template <class Value>
int32_t addOverride(const char *operation, uint32_t call, const char *out,
                    Value value) {
  // The order matters: judgeOut is reached only with names that are neither null nor unknown. The
  // cast lets one finite test serve both value types; an int64_t passes it whatever its value,
  // while a double that is NaN or infinite is refused.
  int32_t refused = ruleRefused(operation, out);
  if (refused == MV_OK && (!schema::judgeOut(operation, out).accepted() ||
                           !std::isfinite(static_cast<double>(value))))
    refused = MV_ERR_INVALID_ARGUMENT;
  // The type of value picks the overload of control::addOverride, integer or real. A refused rule
  // leaves the script as it was.
  if (refused == MV_OK)
    control::addOverride(operation, call, out, value);
  return refused;
}

// The schema's key as the C interface hands it out; the texts live as long
// as the library.
MvSimKey keyEntry(const schema::Key &key) {
  struct Rules {
    std::string english, czech;
  };
  static std::mutex mutex;
  // The map owns the texts whose c_str() pointers are handed out. Its nodes do not move when more
  // keys are added, and an entry is not changed once filled, so pointers given out earlier stay
  // valid. A container that relocates its elements would break that.
  static std::map<const schema::Key *, Rules> rules;
  // Several threads may ask for keys at once, and try_emplace and the filling below change the
  // shared map.
  std::lock_guard lock(mutex);
  // The address of the key is its identity in the map, so callers must pass the schema's own Key
  // and not a temporary copy of it.
  auto [it, added] = rules.try_emplace(&key);
  if (added)
    it->second = {schema::rule(key), schema::ruleCzech(key)};
  // The fields are filled by position, so this list must keep the order of MvSimKey's declaration.
  return {key.name,
          static_cast<int32_t>(key.form),
          key.kinds,
          key.required ? 1 : 0,
          key.min,
          key.max,
          key.maxItems,
          key.choices,
          key.fallback,
          key.help,
          it->second.english.c_str(),
          it->second.czech.c_str()};
}

// The code a query answers when the part it asks has no answer: no device,
// a device of the other kind, or `otherwise` (an argument out of range).
int32_t missingCode(int32_t h, bool wantsCounter, int32_t otherwise) {
  // The handle is looked up afresh after the query has failed, so a device closed in between is
  // reported as an invalid handle. The shared_ptr keeps the device alive during the test of its
  // kind.
  const std::shared_ptr<Device> device = Card::instance().device(h);
  if (!device)
    return MV_ERR_INVALID_HANDLE;
  // The kind comes before `otherwise`: a wrong argument on a device of the wrong kind gives
  // MV_ERR_NOT_SUPPORTED.
  if (device->isCounter() != wantsCounter)
    return MV_ERR_NOT_SUPPORTED;
  return otherwise;
}

// Writes an optional answer to `out`, or says why there is none.
template <class Value, class Out>
int32_t answer(const std::optional<Value> &value, Out *out, int32_t h,
               bool wantsCounter, int32_t otherwise) {
  // The query has already run by now, as its result is an argument. On any failure *out is left
  // untouched. The cast on success turns a bool into 0 or 1 and a size_t into the narrower type of
  // the C interface.
  if (!out)
    return MV_ERR_NULL_POINTER;
  if (!value)
    return missingCode(h, wantsCounter, otherwise);
  *out = static_cast<Out>(*value);
  return MV_OK;
}

// The code for a counter number out of range, else `otherwise`.
int32_t counterCode(int32_t counter, int32_t otherwise) {
  // Counters are numbered 0 to 23: 24 and -1 give MV_ERR_INVALID_COUNTER, while 23 gives
  // `otherwise`.
  return counter < 0 || counter > 23 ? MV_ERR_INVALID_COUNTER : otherwise;
}

} // namespace

extern "C" {

MV_API int32_t mvSimVersion(void) { return MV_SIM_API_VERSION; }

MV_API int32_t mvSimKeyEntry(int32_t index, MvSimKey *key) {
  if (!key)
    return MV_ERR_NULL_POINTER;
  const auto keys = schema::keys();
  // Valid indexes run from 0 to keys.size() - 1, so a caller can list the schema by counting up
  // from 0 until MV_ERR_TYPE_INDEX comes back.
  if (index < 0 || static_cast<size_t>(index) >= keys.size())
    return MV_ERR_TYPE_INDEX;
  *key = keyEntry(keys[index]);
  return MV_OK;
}

MV_API int32_t mvSimFindKey(const char *name, MvSimKey *key) {
  if (!name || !key)
    return MV_ERR_NULL_POINTER;
  const schema::Key *found = schema::find(name);
  if (!found)
    return MV_ERR_INVALID_ARGUMENT;
  *key = keyEntry(*found);
  return MV_OK;
}

MV_API int32_t mvSimCheckValue(const char *key, const char *value, char *reason,
                               size_t reasonSize) {
  // A null key is judged an unknown key instead of being reported as a null pointer, because the
  // result of this function is a Verdict cast to a number and not one of the MV_ERR codes.
  const schema::Judgement judgement =
      key ? schema::judgeText(key, value)
          : schema::Judgement{schema::Verdict::UnknownKey, "unknown key"};
  copyText(judgement.reason, reason, reasonSize);
  return static_cast<int32_t>(judgement.verdict);
}

MV_API size_t mvSimOutValues(const char *operation, char *names, size_t size) {
  std::string text;
  if (operation) {
    // The names are joined by single spaces, with none before the first: a and b become "a b". A
    // null operation gives the empty text.
    for (std::string_view out : schema::outValues(operation))
      text += (text.empty() ? "" : " ") + std::string(out);
  }
  return copyText(text, names, size);
}

MV_API int32_t mvSimReset(const char *toml, char *error, size_t errorSize) {
  // This early return leaves the error buffer unwritten; a caller has to look at the code before
  // reading the text.
  if (Card::ended())
    return MV_ERR_DEVICE_CLOSED;
  // A null toml selects the built-in configuration, so null is a valid argument here, unlike in
  // mvSimResetAsFile.
  return resetResult(toml ? control::reset(std::string(toml))
                          : control::reset(),
                     error, errorSize);
}

MV_API int32_t mvSimResetFromEnvironment(char *error, size_t errorSize) {
  if (Card::ended())
    return MV_ERR_DEVICE_CLOSED;
  return resetResult(control::resetFromEnvironment(), error, errorSize);
}

MV_API int32_t mvSimResetAsFile(const char *toml, const char *file, char *error,
                                size_t errorSize) {
  // Null arguments are reported ahead of an ended card, so they give MV_ERR_NULL_POINTER in either
  // state.
  if (!toml || !file)
    return MV_ERR_NULL_POINTER;
  if (Card::ended())
    return MV_ERR_DEVICE_CLOSED;
  return resetResult(control::reset(toml, file), error, errorSize);
}

MV_API size_t mvSimConfigFilePath(char *path, size_t size) {
  return copyText(control::configFilePath(), path, size);
}

MV_API size_t mvSimUserConfigFilePath(char *path, size_t size) {
  return copyText(control::userConfigFilePath(), path, size);
}

MV_API int32_t mvSimOpenDevices(void) {
  return static_cast<int32_t>(Card::instance().openCount());
}

MV_API int32_t mvSimIsValidDeviceName(const char *name) {
  // boundedName may give no view at all, which counts as an invalid name. The view is copied into
  // a std::string because the control function takes one.
  const std::optional<std::string_view> bounded = simcard::boundedName(name);
  return bounded && control::isValidDeviceName(std::string(*bounded)) ? 1 : 0;
}

MV_API size_t mvSimDeviceSettingsError(const char *name, char *text,
                                       size_t size) {
  const std::optional<std::string_view> bounded = simcard::boundedName(name);
  // An unusable name gives the empty text, just as sound settings or an unregistered name do, so
  // an empty answer does not prove that the device exists.
  return copyText(bounded ? control::deviceSettingsError(std::string(*bounded))
                          : std::string(),
                  text, size);
}

MV_API void mvSimUseVirtualClock(void) { control::useVirtualClock(); }

MV_API int32_t mvSimUseRealClock(double speed) {
  // The range of the file's [card] speed.
  const schema::Key &key = schema::key("card.speed");
  // The test is written as a negated range so that NaN is refused as well: both comparisons are
  // false for it, while speed < min || speed > max would let it through. The limits themselves are
  // accepted.
  if (!(speed >= key.min && speed <= key.max))
    return MV_ERR_INVALID_ARGUMENT;
  control::useRealClock(speed);
  return MV_OK;
}

MV_API int32_t mvSimAdvanceNs(int64_t nanoseconds) {
  return control::advanceNs(nanoseconds);
}

MV_API int32_t mvSimAdvanceMs(double milliseconds) {
  return control::advanceMs(milliseconds);
}

MV_API int64_t mvSimNowNs(void) { return control::nowNs(); }

MV_API size_t mvSimJournalCount(const char *operation) {
  // A null operation counts the whole journal; a name counts the calls of that operation.
  return operation ? control::calls(operation).size()
                   : control::journal().size();
}

MV_API size_t mvSimJournalText(const char *operation, char *text, size_t size) {
  std::string lines;
  // Both branches return a vector by value, and the loop keeps that temporary alive until it ends.
  // Each entry is followed by a newline, the last one included.
  for (const simcard::JournalEntry &entry :
       operation ? control::calls(operation) : control::journal())
    lines += entry.line() + '\n';
  return copyText(lines, text, size);
}

MV_API void mvSimClearJournal(void) { control::clearJournal(); }

MV_API int32_t mvSimAddFault(const char *operation, uint32_t call,
                             int32_t code) {
  // A fault has no out-value, hence the "" that merely satisfies the null test.
  int32_t refused = ruleRefused(operation, "");
  // Code 0 skips the table check because it stands for the default: below it becomes
  // MV_ERR_SIMULATED_FAULT. To make a call answer MV_OK, use mvSimAddSkip.
  if (refused == MV_OK && code != MV_OK && !isFaultCode(code))
    refused = MV_ERR_INVALID_ARGUMENT;
  if (refused == MV_OK)
    control::addFault(operation, call, code ? code : MV_ERR_SIMULATED_FAULT);
  return refused;
}

MV_API int32_t mvSimAddSkip(const char *operation, uint32_t call) {
  const int32_t refused = ruleRefused(operation, "");
  // A skip is a fault rule whose code is MV_OK. It must be passed explicitly, as the default
  // argument of addFault is MV_ERR_SIMULATED_FAULT.
  if (refused == MV_OK)
    control::addFault(operation, call, MV_OK);
  return refused;
}

MV_API int32_t mvSimAddOverride(const char *operation, uint32_t call,
                                const char *out, int64_t value) {
  // The int64_t value instantiates the integer form of the template; mvSimAddOverrideReal below
  // takes the real one.
  return addOverride(operation, call, out, value);
}

MV_API int32_t mvSimAddOverrideReal(const char *operation, uint32_t call,
                                    const char *out, double value) {
  return addOverride(operation, call, out, value);
}

MV_API void mvSimClearScript(void) { control::clearScript(); }

MV_API int32_t mvSimErrorEntry(int32_t index, MvSimError *entry) {
  if (!entry)
    return MV_ERR_NULL_POINTER;
  // The table is a local copy that is gone on return, so the caption and text pointers put into
  // *entry must refer to storage outside the vector.
  const std::vector<simcard::ErrorText> table = control::errorCodes();
  if (index < 0 || static_cast<size_t>(index) >= table.size())
    return MV_ERR_TYPE_INDEX;
  *entry = {table[index].code, table[index].caption, table[index].text};
  return MV_OK;
}

MV_API int32_t mvSimOutputState(int32_t h, MvSimOutputState *state) {
  if (!state)
    return MV_ERR_NULL_POINTER;
  const auto s = control::outputState(h);
  // false says that a multifunction device is wanted. MV_ERR_INTERNAL is left for the case that a
  // fitting device is open and still gave no state.
  if (!s)
    return missingCode(h, false, MV_ERR_INTERNAL);
  *state = exported(*s);
  return MV_OK;
}

MV_API int32_t mvSimOutputCode(int32_t h, int32_t channel, uint32_t *code) {
  // A fitting device gives no code either because the channel is not playing or because there is
  // no such channel: channel 1 at rest gives MV_ERR_NOT_RUNNING, channel 2 gives
  // MV_ERR_INVALID_CHANNEL.
  return answer(control::outputCode(h, channel), code, h, false,
                channel == 0 || channel == 1 ? MV_ERR_NOT_RUNNING
                                             : MV_ERR_INVALID_CHANNEL);
}

MV_API int32_t mvSimSetInputSignal(int32_t h, const MvSimInputSignal *signal) {
  // kind is tested too because it becomes a std::string below, which cannot be built from a null
  // pointer.
  if (!signal || !signal->kind)
    return MV_ERR_NULL_POINTER;
  return control::setInputSignal(h, {signal->kind, signal->amplitude,
                                     signal->offset, signal->frequency,
                                     signal->seed});
}

MV_API int32_t mvSimInputState(int32_t h, MvSimInputState *state) {
  if (!state)
    return MV_ERR_NULL_POINTER;
  const auto s = control::inputState(h);
  if (!s)
    return missingCode(h, false, MV_ERR_INTERNAL);
  *state = exported(*s);
  return MV_OK;
}

MV_API int32_t mvSimDeliverInputBlock(int32_t h, const uint32_t *samples,
                                      uint32_t count) {
  // Null samples are allowed together with a count of 0, which delivers an empty block.
  if (!samples && count > 0)
    return MV_ERR_NULL_POINTER;
  // The samples are copied into a vector first, so the block does not depend on the caller's
  // buffer after this call returns.
  return control::deliverInputBlock(
      h, std::vector<uint32_t>(samples, samples + count));
}

MV_API int32_t mvSimSetCounterValue(int32_t h, int32_t counter,
                                    uint32_t value) {
  return control::setCounterValue(h, counter, value);
}

MV_API int32_t mvSimSetCounterRate(int32_t h, int32_t counter,
                                   double pulsesPerSecond) {
  return control::setCounterRate(h, counter, pulsesPerSecond);
}

MV_API int32_t mvSimCounterValue(int32_t h, int32_t counter, uint32_t *value) {
  return answer(control::counterValue(h, counter), value, h, true,
                counterCode(counter, MV_ERR_INTERNAL));
}

MV_API int32_t mvSimCounterRunning(int32_t h, int32_t counter,
                                   int32_t *running) {
  return answer(control::counterRunning(h, counter), running, h, true,
                counterCode(counter, MV_ERR_INTERNAL));
}

MV_API int32_t mvSimCounterParameter(int32_t h, int32_t counter,
                                     int32_t parameter, int32_t *value) {
  // A bad counter number takes precedence over a bad parameter: counter 24 with parameter 7 gives
  // MV_ERR_INVALID_COUNTER, counter 3 with parameter 7 gives MV_ERR_INVALID_PARAMETER.
  return answer(control::counterParameter(h, counter, parameter), value, h,
                true, counterCode(counter, MV_ERR_INVALID_PARAMETER));
}

MV_API int32_t mvSimRaiseInterrupt(int32_t h, uint32_t status) {
  return control::raiseInterrupt(h, status);
}

MV_API int32_t mvSimPendingInterrupts(int32_t h, uint32_t *count) {
  return answer(control::pendingInterrupts(h), count, h, true, MV_ERR_INTERNAL);
}

MV_API int32_t mvSimWaitingCalls(int32_t h, int32_t *count) {
  return answer(control::waitingCalls(h), count, h, true, MV_ERR_INTERNAL);
}

MV_API int32_t mvSimInterruptCounts(int32_t h, MvSimInterruptCounts *counts) {
  if (!counts)
    return MV_ERR_NULL_POINTER;
  const auto c = control::interruptCounts(h);
  // true asks for a counter device, so a multifunction handle gives MV_ERR_NOT_SUPPORTED.
  if (!c)
    return missingCode(h, true, MV_ERR_INTERNAL);
  *counts = exported(*c);
  return MV_OK;
}

MV_API void mvSimPublishNow(void) { control::publishNow(); }

MV_API size_t mvSimMonitorSegmentPath(char *path, size_t size) {
  return copyText(control::monitorSegmentPath(), path, size);
}

MV_API int32_t mvSimUnplug(const char *name) {
  if (!name)
    return MV_ERR_NULL_POINTER;
  // The ended test has to precede Card::instance(), which is not to be used once the card has
  // ended.
  if (Card::ended())
    return MV_ERR_DEVICE_CLOSED;
  return Card::instance().unplug(name);
}

MV_API int32_t mvSimReplug(const char *name) {
  if (!name)
    return MV_ERR_NULL_POINTER;
  if (Card::ended())
    return MV_ERR_DEVICE_CLOSED;
  return Card::instance().replug(name);
}

MV_API int32_t mvSimIsUnplugged(const char *name) {
  // Answers 0 or 1 and no error code, so a null name or an ended card reads as not unplugged. The
  // short circuit keeps Card::instance() from being called in those cases.
  return name && !Card::ended() && Card::instance().isUnplugged(name) ? 1 : 0;
}

MV_API size_t mvSimRunningSegments(char *paths, size_t size) {
  std::string text;
  // The folder is determined from the environment at each call; the paths found are then listed
  // one to a line, each ended by a newline.
  const simcard::SegmentFolder folder(
      simcard::SegmentFolder::fromEnvironment());
  for (const std::string &path : folder.liveOwnSegments())
    text += path + "\n";
  return copyText(text, paths, size);
}

MV_API int32_t mvSimRequestPlug(const char *segmentPath, const char *name,
                                int32_t plugIn) {
  if (!segmentPath || !name)
    return MV_ERR_NULL_POINTER;
  // Any value but 0 and 1 is refused, so 2 is not taken for plugging in.
  if (plugIn != 0 && plugIn != 1)
    return MV_ERR_INVALID_ARGUMENT;
  // The request is addressed by segment path and does not go through Card::instance(), which is
  // why there is no ended test as in mvSimUnplug.
  return simcard::PlugRequester::request(segmentPath, name, plugIn == 1);
}

} // extern "C"
