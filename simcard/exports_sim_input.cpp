// The scripting interface of the analog input's channels: their own
// signals, the loopback wiring, the impairments and the over-range counts.
#include <string>

#include "CopyText.h"
#include "card/AnalogInput.h"
#include "card/Card.h"
#include "card/Schema.h"
#include "morvik_vez01_sim.h"

using simcard::Card;
using simcard::Device;
using simcard::Impairments;
using simcard::TestSignal;
namespace schema = simcard::schema;

namespace {

// The open multifunction device of a handle, or null with the code that
// says why.
std::shared_ptr<Device> analogDevice(int32_t h, int32_t &code) {
  // code is set on every path, and null is returned exactly when it is not MV_OK, so callers can
  // test the pointer and return the code. The shared_ptr keeps the device alive while the caller
  // works with it.
  std::shared_ptr<Device> device = Card::instance().device(h);
  code = !device                      ? MV_ERR_INVALID_HANDLE
         : !device->isMultifunction() ? MV_ERR_NOT_SUPPORTED
                                      : MV_OK;
  return code == MV_OK ? device : nullptr;
}

bool isChannel(int32_t channel) {
  // Channels count from 0, so kChannels itself is already out of range.
  return channel >= 0 && channel < simcard::AnalogInput::kChannels;
}

bool accepted(const char *key, double value) {
  const toml::value<double> node(value);
  // The short key is completed to the schema's full name: "drift" is judged as
  // "device.impair.drift". The node holds a double, so integer keys need a node of their own.
  return schema::judge(schema::key(std::string("device.impair.") + key), &node)
      .accepted();
}

} // namespace

MV_API int32_t mvSimSetChannelSignal(int32_t h, int32_t channel,
                                     const MvSimChannelSignal *signal) {
  if (!signal || !signal->kind)
    return MV_ERR_NULL_POINTER;
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  if (!device)
    return code;
  // Checked after the handle and the kind, so a bad channel on a bad handle reports the handle.
  if (!isChannel(channel))
    return MV_ERR_INVALID_CHANNEL;
  // make gives no signal when the values do not fit together, and the channel then keeps the
  // signal it had.
  auto made = TestSignal::make(signal->kind, signal->amplitude, signal->offset,
                               signal->frequency, signal->seed, signal->phase);
  if (!made)
    return MV_ERR_INVALID_ARGUMENT;
  return device->input().setChannelSignal(channel, *made);
}

MV_API int32_t mvSimSetLoopback(int32_t h, int32_t channel, int32_t output) {
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  // Neither number is checked at this level; setLoopback judges channel and output, and its code
  // is returned.
  return device ? device->input().setLoopback(channel, output) : code;
}

MV_API int32_t mvSimSetImpairments(int32_t h, const MvSimImpairments *impair) {
  if (!impair)
    return MV_ERR_NULL_POINTER;
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  if (!device)
    return code;
  // The delay is an integer in the schema's terms, so it gets an int64_t node instead of going
  // through accepted().
  const toml::value<int64_t> delay(impair->loopDelay);
  // All six values are judged before any is set, so one bad value leaves the device's impairments
  // as they were.
  if (!accepted("noise_rms", impair->noiseRms) ||
      !accepted("drift", impair->drift) ||
      !accepted("gain_error", impair->gainError) ||
      !schema::judge(schema::key("device.impair.loop_delay"), &delay)
           .accepted() ||
      !accepted("loop_attenuation", impair->loopAttenuation) ||
      !accepted("clock_ppm", impair->clockPpm))
    return MV_ERR_INVALID_ARGUMENT;
  // The values are matched by position, so this order must follow the declaration of Impairments,
  // with the delay fourth.
  return device->input().setImpairments(
      {impair->noiseRms, impair->drift, impair->gainError, impair->loopDelay,
       impair->loopAttenuation, impair->clockPpm});
}

MV_API int32_t mvSimGetImpairments(int32_t h, MvSimImpairments *impair) {
  if (!impair)
    return MV_ERR_NULL_POINTER;
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  if (!device)
    return code;
  // Works on a copy of the device's values and fills the caller's struct in the same order that
  // mvSimSetImpairments reads it.
  const Impairments i = device->input().impairments();
  *impair = {i.noiseRms,  i.drift,           i.gainError,
             i.loopDelay, i.loopAttenuation, i.clockPpm};
  return MV_OK;
}

MV_API int32_t mvSimOverRange(int32_t h, int32_t channel, uint64_t *count) {
  if (!count)
    return MV_ERR_NULL_POINTER;
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  if (!device)
    return code;
  // overRange is reached only with a valid channel, and *count stays unwritten when the channel is
  // refused.
  if (!isChannel(channel))
    return MV_ERR_INVALID_CHANNEL;
  *count = device->input().overRange(channel);
  return MV_OK;
}

MV_API size_t mvSimChannelSource(int32_t h, int32_t channel, char *text,
                                 size_t size) {
  int32_t code = MV_OK;
  auto device = analogDevice(h, code);
  // A bad handle, a device of the wrong kind and a bad channel all give the empty text; the code
  // that tells them apart is not returned.
  const std::string source = device && isChannel(channel)
                                 ? device->input().sourceText(channel)
                                 : std::string();
  simcard::copyText(source, text, size);
  // This is the length of the whole text without a terminator, whatever size the buffer had, and 0
  // when there is no source to name.
  return source.size();
}
