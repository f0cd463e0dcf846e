/*
 * Draws random delays, keeps the count and worst time of the closes, and searches a journal for
 * calls on a handle after its close. The constructor prints the seed in use, so the same delays
 * can be drawn again by setting MV_CLOSE_SEED to it.
 */
#include "CloseUnderLoad.h"

#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>

namespace {

// An unset variable reads as an empty string, which fails to parse just as "12x" does, so both
// give the fallback; 0 and negative numbers are accepted.
int64_t fromEnvironment(const char *name, int64_t fallback) {
  bool ok = false;
  const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
  return ok ? value : fallback;
}

} // namespace

// random_ is seeded from seed_, so seed_ must stay declared before it in the class.
CloseUnderLoad::CloseUnderLoad(const char *program, int runs, uint32_t seed)
    : program_(program),
      runs_(static_cast<int>(fromEnvironment("MV_CLOSE_RUNS", runs))),
      seed_(static_cast<uint32_t>(fromEnvironment("MV_CLOSE_SEED", seed))),
      random_(seed_) {
  qInfo("%s: %d runs, random delays with seed %u", program_, runs_, seed_);
}

CloseUnderLoad::~CloseUnderLoad() {
  qInfo("%s: %d closes under load, the worst took %lld ms", program_, closed_,
        static_cast<long long>(worstMs_));
}

int CloseUnderLoad::delayMs(int maxMs) {
  return std::uniform_int_distribution<int>(0, maxMs)(random_);
}

void CloseUnderLoad::record(qint64 ms) {
  worstMs_ = std::max(worstMs_, ms);
  ++closed_;
}

void CloseUnderLoad::runEventLoop(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

QStringList
CloseUnderLoad::callsAfterClose(const std::vector<mvsim::JournalEntry> &journal,
                                int32_t handle) {
  const std::string h = std::to_string(handle);
  const auto close =
      std::find_if(journal.begin(), journal.end(), [&](const auto &entry) {
        return entry.operation == "Mv_Close_Driver" && entry.arg("h") == h &&
               entry.result == 0;
      });
  // The list is not empty here, so a caller that expects no later calls also notices a close that
  // never succeeded.
  if (close == journal.end())
    return {QStringLiteral("no close")};
  QStringList after;
  for (auto entry = close + 1; entry != journal.end(); ++entry) {
    if (entry->arg("h") == h)
      after << QStringLiteral("%1 %2 = %3")
                   .arg(entry->seq)
                   .arg(QString::fromStdString(entry->operation))
                   .arg(entry->result);
  }
  return after;
}
