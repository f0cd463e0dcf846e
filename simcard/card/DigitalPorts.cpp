/*
 * Keeps each digital port's direction, output value and input wiring, and answers reads from them.
 * A port with a value in driven_ is an output; one without is an input, whose value is worked out
 * from its wiring at the clock's current time. The device's mutex guards this state, and the
 * methods ending in Locked expect it held. Configuring, reading, writing and rewiring each end in
 * recordLocked(), which keeps a recording, if there is one, in step.
 */
#include "DigitalPorts.h"

#include <mutex>

#include "Device.h"
#include "ErrorCodes.h"
#include "StreamTap.h"

namespace simcard {

// Runs while the Device is still being built, so it may use only what Device declares before its
// ports: the configuration, type, clock and mutex among them.
DigitalPorts::DigitalPorts(Device &device) : device_(device) {
  layout_ = DioLayout::ofType(device.type());
  wiring_ = DioWire::ofDevice(device.config(), layout_);
  driven_.resize(layout_.ports);
  const std::string record = StreamTap::recordPath(device.config(), "dio");
  if (!record.empty() && layout_.ports > 0) {
    recording_ =
        VcdWriter::open(record, device.name(), layout_.ports, layout_.width);
    std::lock_guard lock(device_.mutex());
    // Records the starting values, with every port an input. The layout, wiring and driven_ must
    // be set by now, as valuesLocked() reads them.
    recordLocked();
  }
}

DigitalPorts::~DigitalPorts() {
  if (recording_)
    recording_->finish(device_.clock().now());
}

std::vector<uint32_t> DigitalPorts::valuesLocked(SimTime now) const {
  std::vector<uint32_t> values(driven_.size());
  for (size_t p = 0; p < values.size(); ++p)
    values[p] =
        driven_[p] ? *driven_[p] : wiring_[p].read(now, layout_, driven_);
  return values;
}

void DigitalPorts::recordLocked() {
  if (!recording_)
    return;
  const SimTime now = device_.clock().now();
  recording_->record(now, valuesLocked(now));
  // A failed recording is dropped, so the ports work on without it and later calls return at the
  // test above.
  if (recording_->failed())
    recording_.reset();
}

// Callers treat a result other than zero as the error to return, and index driven_ and wiring_
// only after this passes.
int32_t DigitalPorts::check(int32_t port) const {
  if (layout_.ports == 0)
    return MV_ERR_NOT_SUPPORTED;
  if (port < 0 || port >= layout_.ports)
    return MV_ERR_INVALID_PORT;
  return MV_OK;
}

int32_t DigitalPorts::configure(int32_t port, int32_t direction) {
  if (const int32_t code = check(port))
    return code;
  if (direction != MV_DIO_INPUT && direction != MV_DIO_OUTPUT)
    return MV_ERR_INVALID_ARGUMENT;
  // An output configured as an output again keeps its value; one turned into an input loses it.
  std::lock_guard lock(device_.mutex());
  // A port turned into an output drives 0 until it is written.
  if (direction == MV_DIO_INPUT)
    driven_[port].reset();
  else if (!driven_[port])
    driven_[port] = 0;
  recordLocked();
  return MV_OK;
}

int32_t DigitalPorts::read(int32_t port, uint32_t *value) {
  if (const int32_t code = check(port))
    return code;
  if (!value)
    return MV_ERR_NULL_POINTER;
  std::lock_guard lock(device_.mutex());
  *value = driven_[port]
               ? *driven_[port]
               : wiring_[port].read(device_.clock().now(), layout_, driven_);
  // A wired input can change as time passes without any call, so a read records too.
  recordLocked();
  return MV_OK;
}

int32_t DigitalPorts::write(int32_t port, uint32_t value) {
  if (const int32_t code = check(port))
    return code;
  // A value that is too large is refused, not cut to the port's width, and this is judged before
  // the direction.
  if (value > layout_.mask())
    return MV_ERR_PORT_VALUE;
  std::lock_guard lock(device_.mutex());
  if (!driven_[port])
    return MV_ERR_PORT_DIRECTION;
  driven_[port] = value;
  recordLocked();
  return MV_OK;
}

std::vector<DigitalPorts::PortState> DigitalPorts::states() {
  // One lock and one time serve all ports, so the states belong to the same moment.
  std::lock_guard lock(device_.mutex());
  const SimTime now = device_.clock().now();
  const std::vector<uint32_t> values = valuesLocked(now);
  std::vector<PortState> list(driven_.size());
  for (size_t p = 0; p < list.size(); ++p) {
    list[p].output = driven_[p].has_value();
    list[p].value = values[p];
  }
  return list;
}

std::optional<std::string> DigitalPorts::wiring(int32_t port) {
  if (check(port) != MV_OK)
    return std::nullopt;
  std::lock_guard lock(device_.mutex());
  return wiring_[port].text();
}

int32_t DigitalPorts::setWiring(int32_t port, const std::string &text) {
  if (const int32_t code = check(port))
    return code;
  const std::optional<DioWire> wire = DioWire::parse(text, layout_);
  if (!wire)
    return MV_ERR_INVALID_ARGUMENT;
  std::lock_guard lock(device_.mutex());
  // An output takes new wiring as well, but it shows only once the port is an input.
  wiring_[port] = *wire;
  recordLocked();
  return MV_OK;
}

} // namespace simcard
