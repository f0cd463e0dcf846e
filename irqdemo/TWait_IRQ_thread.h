// The worker thread of the interrupt demo: waits for the card's interrupts
// and hands each one to the window's thread, which logs it.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "WorkerThread.h"

class TWait_IRQ_thread : public platform::WorkerThread {
public:
  // Receives each log line on the window's thread.
  using LogFunction = std::function<void(const QString &line)>;

  // How long one wait for an interrupt may take (milliseconds of card
  // time); it bounds how long the worker takes to notice termination.
  static constexpr int32_t kWaitLimit = 100;

  // Creates the worker and starts it at once. Hand-overs go through
  // `poster` to the thread that calls this; each interrupt's log line goes
  // to `appendLine` there.
  static std::unique_ptr<TWait_IRQ_thread>
  createRunning(platform::Handover::Poster poster, LogFunction appendLine);

  TWait_IRQ_thread(platform::Handover::Poster poster, LogFunction appendLine);
  ~TWait_IRQ_thread() override;

  // Runs on the window's thread: logs IRQStatus under the next number.
  void AddInfoAboutIRQ();

  // The log line of an interrupt: "number|timer|comparators|" and, for a
  // comparator interrupt, "[counter/comparator]" for each comparator bit.
  static QString irqLogLine(uint32_t number, uint32_t status);

protected:
  void Execute() override;

private:
  // The status word of the last completed wait. Written by the worker
  // outside a hand-over, read by the window's thread only during one.
  uint32_t IRQStatus = 0;
  LogFunction appendLine_;
};
