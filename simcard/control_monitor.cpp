// The scripting interface's view of the monitor segment.
#include "card/Card.h"
#include "simcard_control.h"

namespace simcard::control {

void publishNow() { Card::instance().publisher().publishNow(); }

std::string monitorSegmentPath() {
  return Card::instance().publisher().segmentPath();
}

} // namespace simcard::control
