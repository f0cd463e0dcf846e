// A plain event queue for the owner thread of a hand-over, in place of a
// window's event loop: posted calls wait here until the owner pumps them.
// It uses std::mutex only, so tests built on it run under ThreadSanitizer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "Handover.h"

class OwnerQueue {
public:
  platform::Handover::Poster poster() {
    return [this](std::function<void()> call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(std::move(call));
      changed_.notify_all();
    };
  }

  // Runs queued calls until done() is true (checked at least every
  // millisecond).
  void pumpUntil(const std::function<bool()> &done) {
    std::unique_lock lock(mutex_);
    while (!done()) {
      if (calls_.empty()) {
        changed_.wait_for(lock, std::chrono::milliseconds(1));
        continue;
      }
      std::function<void()> call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
      call = nullptr;
      lock.lock();
    }
  }
  void pumpAll() {
    pumpUntil([this] { return calls_.empty(); });
  }
  // Blocks until at least `count` calls are queued.
  void waitForPosts(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() >= count; });
  }
  // Destroys the queued calls without running them, as when their window is
  // gone.
  void discard() {
    std::deque<std::function<void()>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(calls_);
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> calls_;
};
