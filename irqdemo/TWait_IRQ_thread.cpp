#include "TWait_IRQ_thread.h"

#include "NumberText.h"
#include "ProcessState.h"
#include "morvik_vez01.h"

std::unique_ptr<TWait_IRQ_thread>
TWait_IRQ_thread::createRunning(platform::Handover::Poster poster,
                                LogFunction appendLine) {
  auto thread = std::make_unique<TWait_IRQ_thread>(std::move(poster),
                                                   std::move(appendLine));
  thread->Start();
  return thread;
}

TWait_IRQ_thread::TWait_IRQ_thread(platform::Handover::Poster poster,
                                   LogFunction appendLine)
    : WorkerThread(std::move(poster)), appendLine_(std::move(appendLine)) {}

TWait_IRQ_thread::~TWait_IRQ_thread() {
  // Execute uses this object's members: end it before they go.
  Terminate();
  WaitFor();
}

void TWait_IRQ_thread::Execute() {
  while (!Terminated()) {
    uint32_t status = 0;
    uint32_t flag = 0;
    // A failed wait is simply repeated; the wait itself bounds the loop.
    if (Mv_Wait_For_IRQ(DriverHandle, kWaitLimit, &status, &flag) != 0)
      continue;
    IRQStatus = status;
    // A non-zero flag: the wait ended without an interrupt. A wait that
    // ends after termination was requested is not logged.
    if (flag == 0)
      synchronizeUnlessTerminated([this] { AddInfoAboutIRQ(); });
  }
}

void TWait_IRQ_thread::AddInfoAboutIRQ() {
  appendLine_(irqLogLine(IRQCount++, IRQStatus));
}

QString TWait_IRQ_thread::irqLogLine(uint32_t number, uint32_t status) {
  QString line = platform::unsignedDecimalText(number);
  line += QLatin1Char('|');
  line += (status & MV_IRQ_TIMER) ? QLatin1String("1|") : QLatin1String("0|");
  if (!(status & MV_IRQ_COMPARATORS))
    return line + QLatin1String("0|");
  line += QLatin1String("1|");
  // Bit i from the first comparator bit is comparator i / stride of
  // counter i % stride.
  for (uint32_t i = 0; (uint32_t(MV_IRQ_CMP_FIRST) << i) & MV_IRQ_CMP_ALL;
       ++i) {
    if (status & (uint32_t(MV_IRQ_CMP_FIRST) << i))
      line += QStringLiteral("[%1/%2]")
                  .arg(i % MV_IRQ_CMP_STRIDE)
                  .arg(i / MV_IRQ_CMP_STRIDE);
  }
  return line;
}
