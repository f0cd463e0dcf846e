/*
 * Runs Execute() on its own thread and routes its state changes through the Handover, whose lock
 * orders them against requests and whose wake-up ends the wait in WaitFor().
 */
#include "WorkerThread.h"

namespace platform {

WorkerThread::WorkerThread(Handover::Poster poster)
    : handover_(std::move(poster)) {}

WorkerThread::~WorkerThread() {
  Terminate();
  WaitFor();
}

void WorkerThread::Start() {
  // After WaitFor() the thread is no longer joinable; finished_ then still prevents a second
  // start.
  if (thread_.joinable() || finished_)
    return;
  thread_ = std::thread([this] { body(); });
}

void WorkerThread::body() {
  try {
    Execute();
  } catch (...) {
    fatal_ = std::current_exception();
  }
  // Set last, so that whoever sees finished_ also sees fatal_.
  handover_.update([this] { finished_ = true; });
}

void WorkerThread::Terminate() {
  // Under the hand-over's lock, so that synchronizeUnlessTerminated sees it
  // either before or after its request, never in between.
  handover_.update([this] { terminated_ = true; });
}

void WorkerThread::WaitFor() {
  // Nothing to wait for if never started or already joined; a thread joining itself would
  // deadlock.
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
    return;
  handover_.serveUntil([this] { return finished_.load(); });
  thread_.join();
}

bool WorkerThread::Synchronize(const std::function<void()> &work) {
  return handover_.run(work);
}

bool WorkerThread::synchronizeUnlessTerminated(
    const std::function<void()> &work) {
  return handover_.run(work, [this] { return terminated_.load(); });
}

} // namespace platform
