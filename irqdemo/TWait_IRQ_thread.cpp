#include "TWait_IRQ_thread.h"

#include <iterator>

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

namespace {

// The longest log line: ten digits, "|1|1|" and eight "[c/k]".
constexpr qsizetype kLongestLine = 10 + 5 + 8 * 5;

// Appends the decimal digits of `value` (as QString::number writes them)
// without a string of its own: a line is built in one allocation.
void appendDecimal(QString &line, uint32_t value) {
  char16_t digits[10];
  qsizetype first = std::size(digits);
  do {
    digits[--first] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  line.append(QStringView(digits + first, digits + std::size(digits)));
}

} // namespace

QString TWait_IRQ_thread::irqLogLine(uint32_t number, uint32_t status) {
  QString line;
  line.reserve(kLongestLine);
  appendDecimal(line, number);
  line += QLatin1Char('|');
  line += (status & MV_IRQ_TIMER) ? QLatin1String("1|") : QLatin1String("0|");
  if (!(status & MV_IRQ_COMPARATORS))
    return line += QLatin1String("0|");
  line += QLatin1String("1|");
  // Bit i from the first comparator bit is comparator i / stride of
  // counter i % stride.
  for (uint32_t i = 0; (uint32_t(MV_IRQ_CMP_FIRST) << i) & MV_IRQ_CMP_ALL;
       ++i) {
    if (!(status & (uint32_t(MV_IRQ_CMP_FIRST) << i)))
      continue;
    line += QLatin1Char('[');
    appendDecimal(line, i % MV_IRQ_CMP_STRIDE);
    line += QLatin1Char('/');
    appendDecimal(line, i / MV_IRQ_CMP_STRIDE);
    line += QLatin1Char(']');
  }
  return line;
}
