// One opened device: its configuration and the parts of the card model
// (analog output and input, counters, interrupts), all guarded by one mutex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "CatalogueLimits.h"
#include "Clock.h"
#include "Config.h"
#include "WakeWord.h"

namespace simcard {

class AnalogOutput;
class AnalogInput;
class CounterBank;
class DigitalPorts;
class Interrupts;

class Device : public ClockListener {
public:
  // Told the reason of a setting the device's parts refuse while the device
  // still opens (the analog input's signal): the card keeps it for the
  // code-24 text. A setting that fails the open throws ConfigError instead.
  using Refusals = std::function<void(const std::string &reason)>;

  Device(int32_t handle, DeviceConfig config, DeviceTypeConfig type,
         Clock &clock, Refusals refusals = {});
  ~Device() override;
  Device(const Device &) = delete;
  Device &operator=(const Device &) = delete;

  int32_t handle() const { return handle_; }
  void settingsRefused(const std::string &reason) const {
    if (refusals_)
      refusals_(reason);
  }
  const std::string &name() const { return config_.name; }
  const DeviceConfig &config() const { return config_; }
  const DeviceTypeConfig &type() const { return type_; }
  // The limits of the type's catalogue that the parts keep.
  const CatalogueLimits &limits() const { return limits_; }
  bool isMultifunction() const { return type_.kind == "multifunction"; }
  bool isCounter() const { return type_.kind == "counter"; }
  Clock &clock() { return clock_; }

  // The device's one lock and what its blocking calls wait on: the
  // condition, or the word for a wait in real time that ends at a time of
  // its own (Interrupts). Both are woken by notifyChanged() when the
  // device changes, closes or virtual time moves.
  std::mutex &mutex() { return mutex_; }
  std::condition_variable &changed() { return changed_; }
  WakeWord &changedWord() { return changedWord_; }
  void notifyChanged() {
    changed_.notify_all();
    changedWord_.wakeAll();
  }
  // Set once close() or remove() has begun; checked by blocking calls.
  // Lock held.
  bool closing() const { return closing_; }
  // Set once close() has begun: the handle is gone. Lock held.
  bool handleClosed() const { return handleClosed_; }
  // What a call that finds the device closing answers: 38 once it was
  // unplugged, else 20.
  int32_t closingCode() const;
  // Whether the device was unplugged: every operation on its handle then
  // answers MV_ERR_DEVICE_REMOVED. Any thread, no lock.
  bool removed() const { return removed_.load(std::memory_order_acquire); }

  AnalogOutput &output() { return *output_; }
  AnalogInput &input() { return *input_; }
  CounterBank &counters() { return *counters_; }
  Interrupts &interrupts() { return *interrupts_; }
  DigitalPorts &ports() { return *ports_; }

  // Ends every activity of the device and wakes its waiting calls. Called
  // once, without the lock, when the handle is closed.
  void close();
  // The device was unplugged: ends every activity as close() does, tells a
  // running data request's callback, and wakes the waiting calls, which
  // answer MV_ERR_DEVICE_REMOVED. The handle stays until it is closed.
  // Once; a second call does nothing. Without the lock.
  void remove();

  void clockAdvanced() override;

private:
  int32_t handle_;
  DeviceConfig config_;
  DeviceTypeConfig type_;
  Refusals refusals_;
  CatalogueLimits limits_;
  Clock &clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  WakeWord changedWord_;
  bool closing_ = false;
  bool handleClosed_ = false;
  std::atomic<bool> removed_ = false;
  std::unique_ptr<AnalogOutput> output_;
  std::unique_ptr<AnalogInput> input_;
  std::unique_ptr<CounterBank> counters_;
  std::unique_ptr<Interrupts> interrupts_;
  std::unique_ptr<DigitalPorts> ports_;
};

} // namespace simcard
