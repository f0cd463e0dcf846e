/*
 * Works out tick counts and tick times by arithmetic from a start and a period, so no tick is
 * stored.
 */
#include "IrqTimer.h"

#include <cmath>

#include "Counter.h"
#include "ErrorCodes.h"

namespace simcard {

namespace {
constexpr SimTime kNanosPerMicro = 1000;
constexpr double kMicrosPerSecond = 1e6;
} // namespace

int32_t IrqTimer::configure(SimTime now, double hz) {
  if (hz == 0.0) {
    period_ = 0;
    return MV_OK;
  }
  // Written as a negation so that NaN is refused too; the earlier setting stays in force.
  if (!(hz >= minHz_ && hz <= maxHz_))
    return MV_ERR_INVALID_VALUE;
  start_ = now;
  // 3 Hz gives 333333 us, so frequency() reports about 3.000003.
  period_ = std::llround(kMicrosPerSecond / hz) * kNanosPerMicro;
  return MV_OK;
}

double IrqTimer::frequency() const {
  if (!running())
    return 0.0;
  return kMicrosPerSecond / static_cast<double>(period_ / kNanosPerMicro);
}

int64_t IrqTimer::ticksUntil(SimTime t) const {
  if (!running() || t < start_)
    return 0;
  return (t - start_) / period_;
}

SimTime IrqTimer::tickTime(int64_t j) const {
  // Keeps start_ + (j + 1) * period_ below kNever, so it cannot overflow.
  if (!running() || j >= (kNever - start_) / period_ - 1)
    return kNever;
  return start_ + (j + 1) * period_;
}

} // namespace simcard
