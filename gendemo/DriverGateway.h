// The gate through which gendemo calls the bound library: a call is made
// only while the library is loaded and only through a filled slot, and what
// the user is told when a call cannot be made is decided here.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "DriverBinding.h"

class DriverGateway {
public:
  // NotLoaded: the binding failed; Loaded: calls can be made; Released: the
  // window has closed the device and freed the library.
  enum class LibraryState { NotLoaded, Loaded, Released };

  // `showDriverError` reports a non-zero code of Succeeded.
  explicit DriverGateway(std::function<void(int32_t)> showDriverError);

  LibraryState state() const { return currentState_; }
  void setState(LibraryState state) { currentState_ = state; }

  // The library's error-text query; null while it cannot be called.
  Mv_Get_ErrorMessage_fn errorMessageQuery() const;

  // Calls a library operation through its slot. Empty when no call was
  // made: the library is not loaded or lacks the operation (this has been
  // shown to the user), or the window has released the library.
  template <class Fn, class... Args>
  std::optional<int32_t> invoke(const DriverEntry<Fn> &entry, Args... args) {
    if (!canCall(entry.name, entry.address != nullptr))
      return std::nullopt;
    return entry.address(args...);
  }

  // Invoke that also reports a non-zero code; true when the call succeeded.
  template <class Fn, class... Args>
  bool succeeded(const DriverEntry<Fn> &entry, Args... args) {
    const std::optional<int32_t> code = invoke(entry, args...);
    if (!code)
      return false;
    if (*code != 0) {
      reportError_(*code);
      return false;
    }
    return true;
  }

private:
  bool canCall(const char *operation, bool slotFilled) const;

  std::function<void(int32_t)> reportError_;
  LibraryState currentState_ = LibraryState::NotLoaded;
};

// An error box of gendemo's own: caption "Chyba", the error icon, no owner.
void showGendemoError(const QString &text);
