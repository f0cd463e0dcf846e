// A static value that is never destroyed: a table of the library's that a
// call may still read while the process's exit destroys static objects
// (other threads of the program go on calling until the process ends).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace simcard {

template <class T> class NeverDestroyed {
public:
  template <class... Args> explicit NeverDestroyed(Args &&...args) {
    std::construct_at(reinterpret_cast<T *>(storage_),
                      std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed &) = delete;
  NeverDestroyed &operator=(const NeverDestroyed &) = delete;

  const T &get() const {
    return *std::launder(reinterpret_cast<const T *>(storage_));
  }
  T &get() { return *std::launder(reinterpret_cast<T *>(storage_)); }

private:
  alignas(T) std::byte storage_[sizeof(T)];
};

} // namespace simcard
