// A worker thread in the manner of the platform's thread class: a body
// (Execute) that runs on its own thread, a termination request that the body
// polls, a wait for the end that keeps serving the worker's hand-overs, and
// the synchronous hand-over of a function to the owner's thread.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "Handover.h"

namespace platform {

class WorkerThread {
public:
  // The constructing thread is the owner thread; `poster` brings hand-overs
  // to it (windowPoster() for a window's thread).
  explicit WorkerThread(Handover::Poster poster);
  // Ends the thread (Terminate, then WaitFor). A derived class whose
  // Execute uses its own members must do the same in its own destructor,
  // before those members go.
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread &) = delete;
  WorkerThread &operator=(const WorkerThread &) = delete;

  // Starts Execute on a new thread; once only.
  void Start();

  // Asks the body to end; it ends when it next looks at Terminated().
  void Terminate();
  bool Terminated() const { return terminated_.load(); }

  // Blocks until the body has returned and the thread has ended. On the
  // owner thread it runs meanwhile every hand-over the worker requests, so a
  // worker blocked in Synchronize can still finish.
  void WaitFor();

  bool Finished() const { return finished_.load(); }
  // What the body threw, if it ended by an exception.
  std::exception_ptr FatalException() const { return fatal_; }

protected:
  // The thread's body.
  virtual void Execute() = 0;

  // Runs `work` on the owner thread and returns when it has run (true), or
  // when it could not be delivered (false).
  bool Synchronize(const std::function<void()> &work);
  // The same, but refused (false, nothing run) once termination has been
  // requested. The check and the request are one step with respect to
  // Terminate(): a hand-over either was requested before termination, and
  // WaitFor runs it, or is never run.
  bool synchronizeUnlessTerminated(const std::function<void()> &work);

private:
  void body();

  Handover handover_;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::exception_ptr fatal_;
  std::thread thread_;
};

} // namespace platform
