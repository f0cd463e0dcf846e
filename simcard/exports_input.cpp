// Exported operations of the analog input.
#include "card/AnalogInput.h"
#include "card/Call.h"
#include "card/CounterBank.h"
#include "card/Device.h"
#include "morvik_vez01.h"

using namespace simcard;

namespace {

// Runs an operation on the analog input of a multifunction device.
template <class Body> int32_t onInput(Device &device, Body &&body) {
  // A device without the multifunction kind is refused before device.input() is reached, so the
  // bodies passed in can take it for granted that they work on a multifunction device.
  if (!device.isMultifunction())
    return MV_ERR_NOT_SUPPORTED;
  return body(device.input());
}

} // namespace

extern "C" {

MV_API int32_t Mv_Config_Acquisition(int32_t h, int32_t mode, int32_t range,
                                     int32_t channel, int32_t enable) {
  // __func__ yields the exported name itself, so renaming one of these functions also changes the
  // name its Call is given.
  Call call(__func__);
  call.arg("h", h).arg("mode", mode).arg("range", range);
  call.arg("channel", channel).arg("enable", enable);
  // Two lambdas nest: onDevice turns the handle into a Device, onInput turns that into its
  // AnalogInput, and the innermost one does the work. They capture the parameters by reference,
  // which holds only as long as they run before this function returns.
  return call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) {
      return i.configureChannel(mode, range, channel, enable);
    });
  });
}

MV_API int32_t Mv_Config_Timing_Acquisition(int32_t h, double *rate,
                                            double *reserved) {
  Call call(__func__);
  call.arg("h", h).number("rate", rate).number("reserved", reserved);
  // rate and reserved go on as the caller's own pointers, so whatever configureTiming writes
  // through them reaches the caller directly.
  return call.onDevice(h, [&](Device &d) {
    return onInput(
        d, [&](AnalogInput &i) { return i.configureTiming(rate, reserved); });
  });
}

MV_API int32_t Mv_Start_Acquisition(int32_t h, int32_t mode) {
  Call call(__func__);
  call.arg("h", h).arg("mode", mode);
  // The code is kept instead of being returned at once, because the publisher is told after
  // onDevice has finished, and then only of a start that succeeded. A bad handle or a device of
  // the wrong kind leaves it untold.
  const int32_t code = call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) { return i.start(mode); });
  });
  // A recorded stream is written out by the publisher's passes.
  if (code == MV_OK)
    Card::instance().publisher().streamStarted();
  return code;
}

MV_API int32_t Mv_Stop_Acquisition(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) { return i.stop(); });
  });
}

MV_API int32_t Mv_Start_Buffer_Data_Request(int32_t h, MvDataCallback callback,
                                            int32_t channels,
                                            uint32_t blockLength, void *user) {
  Call call(__func__);
  // The cast to void * serves only to record the address; startRequest gets the callback in its
  // own type.
  call.arg("h", h).address("callback", reinterpret_cast<void *>(callback));
  call.arg("channels", channels).arg("blockLength", blockLength);
  call.address("user", user);
  return call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) {
      return i.startRequest(callback, channels, blockLength);
    });
  });
}

MV_API int32_t Mv_Start_Buffer_Data_Request_Sync(int32_t h,
                                                 MvDataCallback callback,
                                                 int32_t channels,
                                                 uint32_t blockLength,
                                                 void *user) {
  Call call(__func__);
  call.arg("h", h).address("callback", reinterpret_cast<void *>(callback));
  call.arg("channels", channels).arg("blockLength", blockLength);
  call.address("user", user);
  // Takes the same path as Mv_Start_Buffer_Data_Request, down to the arguments of startRequest;
  // the two differ in the name given to the Call. A change to one body has to be made in the other
  // too.
  return call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) {
      return i.startRequest(callback, channels, blockLength);
    });
  });
}

MV_API int32_t Mv_Stop_Buffer_Data_Request(int32_t h) {
  Call call(__func__);
  call.arg("h", h);
  return call.onDevice(h, [&](Device &d) {
    return onInput(d, [&](AnalogInput &i) { return i.stopRequest(); });
  });
}

MV_API int32_t Mv_Get_Buffer_Status(int32_t h, uint32_t *outValue) {
  Call call(__func__);
  call.arg("h", h).out("outValue", outValue);
  return call.onDevice(h, [&](Device &d) {
    // This has to come before onInput, which would answer MV_ERR_NOT_SUPPORTED for a counter
    // device. One exported function thus serves both kinds: the counters' scan here, the analog
    // input's buffer below.
    if (d.isCounter())
      return d.counters().scanLevel(outValue);
    return onInput(d, [&](AnalogInput &i) { return i.bufferStatus(outValue); });
  });
}

MV_API int32_t Mv_Get_Buffer_Data(int32_t h, uint32_t *samples, uint32_t count,
                                  uint32_t *outCount) {
  Call call(__func__);
  call.arg("h", h).address("samples", samples).arg("count", count);
  call.out("outCount", outCount);
  return call.onDevice(h, [&](Device &d) {
    // As in Mv_Get_Buffer_Status, a counter device branches off first; both branches take the same
    // buffer, count and outCount.
    if (d.isCounter())
      return d.counters().takeScan(samples, count, outCount);
    return onInput(d, [&](AnalogInput &i) {
      return i.takeSamples(samples, count, outCount);
    });
  });
}

MV_API int32_t Mv_Get_State_Buffer_Data_Input(int32_t h, uint32_t *outState) {
  Call call(__func__);
  call.arg("h", h).out("outState", outState);
  return call.onDevice(h, [&](Device &d) {
    // The state word of a counter device comes from its scan, so outState is filled by a different
    // part depending on the device behind the handle.
    if (d.isCounter())
      return d.counters().scanState(outState);
    return onInput(d, [&](AnalogInput &i) { return i.stateWord(outState); });
  });
}

MV_API int32_t Mv_Get_SingleAcquisition(int32_t h, int32_t channel,
                                        uint32_t *outValue) {
  Call call(__func__);
  call.arg("h", h).arg("channel", channel).out("outValue", outValue);
  // There is no counter branch here, so a counter handle ends in onInput's MV_ERR_NOT_SUPPORTED.
  return call.onDevice(h, [&](Device &d) {
    return onInput(d,
                   [&](AnalogInput &i) { return i.single(channel, outValue); });
  });
}

} // extern "C"
