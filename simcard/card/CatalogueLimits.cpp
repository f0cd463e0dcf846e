/*
 * Builds a device type's limits by starting from the card's defaults and replacing those its kind
 * can state. Each replacement looks up catalogue parameters in the type's settings, fills gaps
 * from the default and checks the resulting pair before it is stored. Kinds other than
 * multifunction and counter keep the defaults unchecked.
 */
#include "CatalogueLimits.h"

#include <iomanip>
#include <sstream>
#include <string>

#include "IrqTimer.h"
#include "SampleClock.h"
#include "TypeCatalogue.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

std::string text(double value) {
  std::ostringstream out;
  // Ten digits keep a limit such as 1000000 readable in the error; the stream's default of six
  // would print 1e+06.
  out << std::setprecision(10) << value;
  return out.str();
}

// The range a type states with two numbers (0: the type has no number for
// that end), each left out taking the card's default; it must lie within
// what the card can do.
CatalogueLimits::Range stated(const DeviceTypeConfig &type, int32_t low,
                              int32_t high, CatalogueLimits::Range byDefault,
                              CatalogueLimits::Range card,
                              const std::string &what,
                              const std::string &unit) {
  auto value = [&](int32_t number, double otherwise) {
    return number ? TypeCatalogue::valueIn(type.settings, number)
                        .value_or(otherwise)
                  : otherwise;
  };
  const CatalogueLimits::Range range{value(low, byDefault.low),
                                     value(high, byDefault.high)};
  // One stated end is checked against the other end's default too, so a lone minimum above the
  // default maximum is refused. The negated form also refuses NaN, which fails every comparison.
  if (!(range.low >= card.low && range.low <= range.high &&
        range.high <= card.high)) {
    const std::string within =
        " from " + text(card.low) + " to " + text(card.high) + " " + unit;
    throw ConfigError("", 0, "type." + type.name,
                      low ? "parameters " + std::to_string(low) + " and " +
                                std::to_string(high) +
                                " must give the lowest and the "
                                "highest " +
                                what + within
                          : "parameter " + std::to_string(high) +
                                " must give the highest " + what + within);
  }
  return range;
}

} // namespace

CatalogueLimits CatalogueLimits::ofType(const DeviceTypeConfig &type) {
  const Range sampleClock{sampleclock::kMinRate, sampleclock::kMaxRate};
  CatalogueLimits limits{sampleClock, sampleClock,
                         Range{IrqTimer::kMinHz, IrqTimer::kMaxHz}};
  if (type.kind == "multifunction") {
    limits.outputRate =
        stated(type, MV_CAT_AO_RATE_MIN, MV_CAT_AO_RATE_MAX, sampleClock,
               sampleClock, "output rate", "samples per second");
    // Passing 0 as the low parameter keeps the sample clock's minimum, and a refusal then names
    // only the highest rate.
    limits.inputRate = stated(type, 0, MV_CAT_AI_RATE_MAX, sampleClock,
                              sampleClock, "input rate", "samples per second");
  }
  // Stated frequencies are checked against kLowestHz to kHighestHz; the default range only fills
  // in an end left out.
  if (type.kind == "counter") {
    // The timer divides a 1 MHz clock: its period is at least 1 us.
    limits.timerHz =
        stated(type, MV_CAT_IRQ_TIMER_MIN, MV_CAT_IRQ_TIMER_MAX, limits.timerHz,
               Range{IrqTimer::kLowestHz, IrqTimer::kHighestHz},
               "timer frequency", "Hz");
  }
  return limits;
}

} // namespace simcard
