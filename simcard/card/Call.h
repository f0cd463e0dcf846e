// One call of an exported operation: collects its arguments and out-values
// for the journal, applies the script's fault rules and overrides, and keeps
// exceptions from crossing into the caller.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "Card.h"
#include "ErrorCodes.h"

namespace simcard {

class Call {
public:
  // Arguments and out-values are only collected while a journal is kept or
  // an override may need them; otherwise a call costs three flag tests.
  // Once the card has ended (the process exits), nothing is collected.
  explicit Call(const char *operation)
      : operation_(operation), ended_(Card::ended()),
        journalled_(!ended_ && Card::instance().journal().wanted()),
        collectOuts_(!ended_ && (journalled_ ||
                                 Card::instance().script().hasOverrides())) {
    // One allocation each instead of one per doubling: a watched program
    // journals every call, some dozens a second.
    if (journalled_)
      entry_.args.reserve(kArgsReserved);
    if (collectOuts_)
      outs_.reserve(kOutsReserved);
  }
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;

  template <std::integral T> Call &arg(const char *name, T value) {
    if (journalled_)
      entry_.args.emplace_back(name, std::to_string(value));
    return *this;
  }
  // A double passed by address: its value is recorded, or "null".
  Call &number(const char *name, const double *value);
  Call &text(const char *name, const char *value);
  Call &address(const char *name, const void *value);

  // Out-values: written by the operation, possibly replaced by an override,
  // then recorded.
  Call &out(const char *name, int32_t *value);
  Call &out(const char *name, uint32_t *value);
  Call &out(const char *name, double *value);
  Call &outText(const char *name, char *buffer, size_t size);

  // Runs the operation unless a fault rule fires, then journals the call.
  // After the card's end, answers MV_ERR_DEVICE_CLOSED at once.
  template <class Body> int32_t run(Body &&body) noexcept {
    if (ended_)
      return MV_ERR_DEVICE_CLOSED;
    int32_t code = MV_ERR_INTERNAL;
    try {
      if (auto fault = Card::instance().script().faultFor(operation_)) {
        code = *fault;
        entry_.faulted = true;
      } else {
        code = body();
      }
    } catch (...) {
      code = MV_ERR_INTERNAL;
    }
    return finish(code);
  }

  // Runs the operation on the open device of handle h; a device that was
  // unplugged answers MV_ERR_DEVICE_REMOVED without it.
  template <class Body> int32_t onDevice(int32_t h, Body &&body) noexcept {
    return onHandle(h, [&](Device &device) -> int32_t {
      return device.removed() ? MV_ERR_DEVICE_REMOVED : body(device);
    });
  }
  // The same, also when the device was unplugged: for an operation that
  // answers that itself (Mv_Wait_For_IRQ paces its answer).
  template <class Body> int32_t onHandle(int32_t h, Body &&body) noexcept {
    return run([&]() -> int32_t {
      std::shared_ptr<Device> device = Card::instance().device(h);
      if (!device)
        return MV_ERR_INVALID_HANDLE;
      return body(*device);
    });
  }

private:
  // As many as the operations with the most have.
  static constexpr size_t kArgsReserved = 6;
  static constexpr size_t kOutsReserved = 2;
  enum class OutKind { Int32, UInt32, Double, Text };
  struct Out {
    std::string name;
    OutKind kind;
    void *pointer;
    size_t size;
  };

  int32_t finish(int32_t code) noexcept;
  void applyOverrides();
  std::string outValue(const Out &out) const;

  const char *operation_;
  bool ended_;
  bool journalled_;
  bool collectOuts_;
  JournalEntry entry_;
  std::vector<Out> outs_;
};

} // namespace simcard
