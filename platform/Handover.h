// The synchronous hand-over from a worker thread to the thread that owns a
// window: the worker asks for a function to be run on the owner thread and
// blocks until it has run there. Built on std::mutex and
// std::condition_variable only; how a request reaches the owner thread (the
// window's event queue) is given from outside as a Poster.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class Handover {
public:
  // Gets a call on the worker thread and must arrange for it to run on the
  // owner thread (or to be destroyed without running, which releases the
  // waiting worker). A call that runs late, after its request was served
  // some other way, does nothing.
  using Poster = std::function<void(std::function<void()> call)>;

  // The constructing thread is the owner thread.
  explicit Handover(Poster poster);
  // Refuses further requests, like stop(). No thread may still be inside
  // run() when the Handover goes (WorkerThread joins its thread first).
  ~Handover();
  Handover(const Handover &) = delete;
  Handover &operator=(const Handover &) = delete;

  // Runs `work` on the owner thread and returns when it has run there:
  // true. Returns false without running it when refuseIf(), checked under
  // the hand-over's lock, is true, after stop(), and when the posted call
  // was dropped (its window is gone). Called on the owner thread it runs
  // `work` at once. An exception thrown by `work` reaches the caller.
  bool run(const std::function<void()> &work,
           const std::function<bool()> &refuseIf = {});

  // Owner thread: blocks until done() is true, running meanwhile every
  // request made with run(). done() is checked under the hand-over's lock;
  // whoever makes it true does so through update().
  void serveUntil(const std::function<bool()> &done);

  // Changes what done() or refuseIf() look at, under the hand-over's lock,
  // and wakes serveUntil().
  void update(const std::function<void()> &change);

  // Refuses every further request and releases a waiting worker; a request
  // whose work is running already completes first.
  void stop();

  bool onOwnerThread() const;

private:
  class State;
  class Delivery;

  std::thread::id owner_;
  std::shared_ptr<State> state_;
  Poster poster_;
};

} // namespace platform
