// Exported operations of the analog output.
#include "card/AnalogOutput.h"
#include "card/Call.h"
#include "card/Device.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

// Runs an operation on the analog output of a multifunction device.
template <class Body> int32_t onOutput(Device &device, Body &&body) {
  // The test stands before device.output() for the same reason as in onInput: the bodies below
  // rely on having a multifunction device.
  if (!device.isMultifunction())
    return MV_ERR_NOT_SUPPORTED;
  return body(device.output());
}

} // namespace

extern "C" {

MV_API int32_t Mv_Config_Generating(int32_t h, int32_t channel, int32_t range,
                                    int32_t sourceChannel, int32_t enable) {
  Call call(__func__);
  call.arg("h", h).arg("channel", channel).arg("range", range);
  call.arg("sourceChannel", sourceChannel).arg("enable", enable);
  return call.onDevice(h, [&](Device &d) {
    return onOutput(d, [&](AnalogOutput &o) {
      // The argument order differs from the input's configureChannel, which takes mode and range
      // before the channel. All four are int32_t, so the compiler would not notice two of them
      // swapped.
      return o.configureChannel(channel, range, sourceChannel, enable);
    });
  });
}

MV_API int32_t Mv_Config_Timing_Generating(int32_t h, double *rate,
                                           double *reserved) {
  Call call(__func__);
  call.arg("h", h).number("rate", rate).number("reserved", reserved);
  return call.onDevice(h, [&](Device &d) {
    // configureTiming receives the caller's pointers, not copies, and can therefore change both
    // numbers in place.
    return onOutput(
        d, [&](AnalogOutput &o) { return o.configureTiming(rate, reserved); });
  });
}

MV_API int32_t Mv_Config_Generating_Mode(int32_t h, int32_t mode,
                                         int32_t repeat, int32_t trigger) {
  Call call(__func__);
  call.arg("h", h).arg("mode", mode).arg("repeat", repeat);
  call.arg("trigger", trigger);
  return call.onDevice(h, [&](Device &d) {
    return onOutput(d, [&](AnalogOutput &o) {
      // Mode, repeat and trigger are handed on as they came; which combinations are valid is
      // decided in configureMode, so a refusal comes from there.
      return o.configureMode(mode, repeat, trigger);
    });
  });
}

MV_API int32_t Mv_Set_Buffer_Data(int32_t h, const uint32_t *samples,
                                  uint32_t count, uint32_t *outAccepted) {
  Call call(__func__);
  // The Call records just the address of the samples and their count; the samples themselves are
  // left to setBufferData.
  call.arg("h", h).address("samples", samples).arg("count", count);
  call.out("outAccepted", outAccepted);
  return call.onDevice(h, [&](Device &d) {
    return onOutput(d, [&](AnalogOutput &o) {
      return o.setBufferData(samples, count, outAccepted);
    });
  });
}

MV_API int32_t Mv_Get_Generating_Status(int32_t h, int32_t selector,
                                        uint32_t *outValue) {
  Call call(__func__);
  call.arg("h", h).arg("selector", selector).out("outValue", outValue);
  return call.onDevice(h, [&](Device &d) {
    // No selector is refused at this level; status decides what each one means and is given
    // outValue to fill.
    return onOutput(
        d, [&](AnalogOutput &o) { return o.status(selector, outValue); });
  });
}

MV_API int32_t Mv_Start_Generating(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  // The result is held back so that the publisher hears of the stream after onDevice has returned,
  // and not at all when the start was refused.
  const int32_t code = call.onDevice(h, [&](Device &d) {
    return onOutput(d, [&](AnalogOutput &o) { return o.start(); });
  });
  // A recorded stream is written out by the publisher's passes.
  if (code == MV_OK)
    Card::instance().publisher().streamStarted();
  return code;
}

MV_API int32_t Mv_Stop_Generating(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  // Stopping needs no second step: in contrast to Mv_Start_Generating, the publisher is not told
  // and the code is returned directly.
  return call.onDevice(h, [&](Device &d) {
    return onOutput(d, [&](AnalogOutput &o) { return o.stop(); });
  });
}

MV_API int32_t Mv_Set_AO(int32_t h, int32_t channel, uint32_t code) {
  Call call(__func__);
  call.arg("h", h).arg("channel", channel).arg("code", code);
  // Here code is the value for the output channel, an argument, and not a result as the variable
  // of that name is in Mv_Start_Generating.
  return call.onDevice(h, [&](Device &d) {
    return onOutput(d,
                    [&](AnalogOutput &o) { return o.setLevel(channel, code); });
  });
}

} // extern "C"
