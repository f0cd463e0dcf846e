// A worker thread whose body is given as a function, for tests of the
// hand-over; it ends its thread when destroyed.
#pragma once

#include <functional>
#include <utility>

#include "Handover.h"
#include "WorkerThread.h"

class LambdaWorker : public platform::WorkerThread {
public:
  using Body = std::function<void(LambdaWorker &)>;
  LambdaWorker(platform::Handover::Poster poster, Body body)
      : WorkerThread(std::move(poster)), body_(std::move(body)) {}
  ~LambdaWorker() override {
    Terminate();
    WaitFor();
  }
  using WorkerThread::Synchronize;
  using WorkerThread::synchronizeUnlessTerminated;

protected:
  void Execute() override { body_(*this); }

private:
  Body body_;
};
