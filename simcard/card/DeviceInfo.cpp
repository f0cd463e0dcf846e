/*
 * Turns the facts of a device into numbered entries, each a number or a text with its name, and
 * passes changes of the settable numbers to the device's parts. A DeviceInfo is a snapshot, filled
 * by ofConfig() from the settings or by ofDevice() from an open device; query() then looks a
 * number up in it through entry(). A part that the device's kind lacks stays empty in the
 * snapshot, which makes its numbers unknown. set() works on the open device itself and takes a
 * snapshot only to tell a read-only number from an absent one.
 */
#include "DeviceInfo.h"

#include <cmath>
#include <string_view>

#include "AnalogInput.h"
#include "CounterBank.h"
#include "CounterSettings.h"
#include "Device.h"
#include "DigitalPorts.h"
#include "ErrorCodes.h"
#include "Schema.h"
#include "morvik_vez01.h"

namespace simcard {

namespace {

// The flag tells the reader which member holds the answer: here the text, with the value left at
// 0; valueEntry() does the reverse.
DeviceInfo::Entry textEntry(std::string name, std::string text) {
  return {std::move(name), 0, std::move(text), MV_INFO_FLAG_TEXT};
}

DeviceInfo::Entry valueEntry(std::string name, double value) {
  return {std::move(name), value, {}, MV_INFO_FLAG_NUMBER};
}

// A new signal from an old one with one part changed (the kind when `kind`
// is given, else the number's part); empty when the part is out of its
// range. An empty kind is no kind, as any other text that names none.
std::optional<TestSignal> changed(const TestSignal &old, int32_t number,
                                  double value,
                                  const std::optional<std::string> &kind) {
  // A recording has no numbers to carry over, so a change away from one starts from a default
  // signal's amplitude, offset, frequency, seed and phase.
  const bool file = old.kind() == TestSignal::Kind::File;
  const TestSignal base = file ? TestSignal() : old;
  return TestSignal::make(
      kind.value_or(base.kindName()),
      number == MV_DEV_SIGNAL_AMPLITUDE ? value : base.amplitude(),
      number == MV_DEV_SIGNAL_OFFSET ? value : base.offset(),
      number == MV_DEV_SIGNAL_FREQUENCY ? value : base.frequency(), base.seed(),
      base.phase());
}

int32_t setSignal(Device &device, int32_t number, const double *value,
                  const char *text) {
  // The kind of device is judged before the pointers, so a device without an analog input answers
  // MV_ERR_DEVICE_PARAMETER even when value and text are both null.
  if (!device.isMultifunction())
    return MV_ERR_DEVICE_PARAMETER;
  AnalogInput &input = device.input();
  const TestSignal old = input.signal();
  std::optional<TestSignal> signal;
  if (number == MV_DEV_SIGNAL_KIND) {
    if (!text)
      return MV_ERR_NULL_POINTER;
    const std::string kind = text;
    if (kind == "file") // a recording is chosen in the configuration only
      return MV_ERR_INVALID_ARGUMENT;
    // The 0 is never used: MV_DEV_SIGNAL_KIND matches none of the numeric parts in changed(), so
    // they all keep their old values.
    signal = changed(old, number, 0, kind);
  } else {
    if (!value)
      return MV_ERR_NULL_POINTER;
    // A recording has no amplitude, offset or frequency to change.
    if (old.kind() == TestSignal::Kind::File)
      return MV_ERR_READ_ONLY;
    signal = changed(old, number, *value, std::nullopt);
  }
  // Empty means an unknown kind or a part out of range; the input still has its old signal then.
  if (!signal)
    return MV_ERR_INVALID_ARGUMENT;
  return input.setSignal(*signal);
}

// The impairments' numbers, their keys in the schema and their names.
struct ImpairmentNumber {
  int32_t number;
  const char *key;
  // Null marks the loop delay, the one impairment kept as a whole number, which a pointer to a
  // double member cannot name. impairmentValue() and setImpairment() both take null to mean
  // Impairments::loopDelay, so a second entry with a null field would read and change the loop
  // delay too.
  double Impairments::*field;
  const char *name;
};

constexpr ImpairmentNumber kImpairments[] = {
    {MV_DEV_NOISE_RMS, "noise_rms", &Impairments::noiseRms,
     "AI: šum, efektivní hodnota [kód]"},
    {MV_DEV_OFFSET_DRIFT, "drift", &Impairments::drift,
     "AI: drift střední hodnoty [kód/s]"},
    {MV_DEV_GAIN_ERROR, "gain_error", &Impairments::gainError,
     "AI: chyba zesílení"},
    {MV_DEV_LOOP_DELAY, "loop_delay", nullptr,
     "AI: zpoždění zapojeného výstupu [vzorky]"},
    {MV_DEV_LOOP_ATTENUATION, "loop_attenuation", &Impairments::loopAttenuation,
     "AI: útlum zapojeného výstupu [dB]"},
    {MV_DEV_CLOCK_PPM, "clock_ppm", &Impairments::clockPpm,
     "AI: odchylka vzorkovacích hodin [ppm]"},
};

// The result points into the constant table, so it stays valid for good; null means that the
// number is not an impairment's.
const ImpairmentNumber *impairmentNumber(int32_t number) {
  for (const ImpairmentNumber &entry : kImpairments)
    if (entry.number == number)
      return &entry;
  return nullptr;
}

double impairmentValue(const Impairments &impair,
                       const ImpairmentNumber &entry) {
  return entry.field ? impair.*entry.field
                     : static_cast<double>(impair.loopDelay);
}

// A new value of an impairment, judged by the schema as the file's.
int32_t setImpairment(Device &device, const ImpairmentNumber &entry,
                      const double *value) {
  if (!device.isMultifunction())
    return MV_ERR_DEVICE_PARAMETER;
  if (!value)
    return MV_ERR_NULL_POINTER;
  const schema::Key &key =
      schema::key(std::string("device.impair.") + entry.key);
  // The whole-number test must come before the casts to int64_t below, which are undefined for
  // NaN, infinities and values out of range. The limit of 1e18 lies within int64_t, whose largest
  // value is about 9.2e18. A delay of 2.5 is refused here, since its floor is 2.
  const bool whole = !entry.field;
  if (whole && !(std::isfinite(*value) && std::floor(*value) == *value &&
                 std::fabs(*value) < 1e18))
    return MV_ERR_INVALID_ARGUMENT;
  const toml::value<double> number(*value);
  const toml::value<int64_t> integer(whole ? static_cast<int64_t>(*value) : 0);
  // The schema judges a TOML node, so the value is wrapped as the type the setting has: an integer
  // for the loop delay, a floating-point number for the rest. Both nodes are named variables
  // because this reference must stay valid until judge() returns.
  const toml::node &node =
      whole ? static_cast<const toml::node &>(integer) : number;
  if (!schema::judge(key, &node).accepted())
    return MV_ERR_INVALID_ARGUMENT;
  // The input takes its impairments as one set, so the current set is read, one member changed and
  // the whole handed back; the others keep their values.
  Impairments impair = device.input().impairments();
  if (whole)
    impair.loopDelay = static_cast<int64_t>(*value);
  else
    impair.*entry.field = *value;
  return device.input().setImpairments(impair);
}

int32_t setLoopback(Device &device, int32_t channel, const double *value) {
  if (!value)
    return MV_ERR_NULL_POINTER;
  const schema::Key &key = schema::key("device.loopback");
  // The range is tested in the positive and then negated, so that NaN, which fails every
  // comparison, is refused before the cast. A fraction such as 1.5 is refused as well, not
  // rounded. The caller has already checked the channel and the kind of device.
  if (!(*value >= key.min && *value <= key.max && std::floor(*value) == *value))
    return MV_ERR_INVALID_ARGUMENT;
  return device.input().setLoopback(channel, static_cast<int32_t>(*value));
}

} // namespace

// Runs the settings' readers, whose ConfigError passes through to the caller. overRange stays
// empty, as only an open device has counted samples, so its numbers are unknown in this snapshot.
DeviceInfo DeviceInfo::ofConfig(const DeviceConfig &device,
                                const DeviceTypeConfig &type) {
  DeviceInfo info;
  info.name = device.name;
  info.type = type.name;
  info.kind = type.kind;
  if (type.kind == "multifunction") {
    const ConverterRange range = ConverterRange::ofInput(type);
    // The device's common signal is read first because each channel's own signal is worked out
    // from it in the loop below.
    info.signal = TestSignal::fromDevice(device, range);
    info.impair = Impairments::fromDevice(device);
    const auto wiring = loopbackOf(device);
    info.loopback.assign(wiring.begin(), wiring.end());
    for (int n = 0; n < kInputChannels; ++n)
      info.sources.push_back(
          TestSignal::ofChannel(device, n, *info.signal, range)
              .describe(n, wiring[size_t(n)]));
  }
  if (type.kind == "counter") {
    const CounterSettings settings = CounterSettings::fromDevice(device);
    info.rates.assign(settings.rates.begin(), settings.rates.end());
  }
  const DioLayout layout = DioLayout::ofType(type);
  for (const DioWire &wire : DioWire::ofDevice(device, layout))
    info.wiring.push_back(wire.text());
  return info;
}

// Call this without the device's lock: DigitalPorts::wiring() takes that mutex itself, and it is
// not recursive. The values are fetched one after another, so a change made meanwhile by another
// thread may show in some of them and not in others.
DeviceInfo DeviceInfo::ofDevice(Device &device) {
  DeviceInfo info;
  info.name = device.name();
  info.type = device.type().name;
  info.kind = device.type().kind;
  if (device.isMultifunction()) {
    AnalogInput &input = device.input();
    info.signal = input.signal();
    info.impair = input.impairments();
    for (int32_t n = 0; n < AnalogInput::kChannels; ++n) {
      info.loopback.push_back(input.loopback(n));
      info.sources.push_back(input.sourceText(n));
      info.overRange.push_back(input.overRange(n));
    }
  }
  // The kind is part of the loop's condition, so other devices add nothing. A missing rate is
  // stored as 0 rather than skipped, since entry() takes the position in the list as the counter's
  // number; the wiring below keeps its places in the same way.
  for (int32_t n = 0; device.isCounter() && n < kCounterCount; ++n)
    info.rates.push_back(device.counters().rate(n).value_or(0));
  for (int32_t port = 0; port < device.ports().layout().ports; ++port)
    info.wiring.push_back(device.ports().wiring(port).value_or(""));
  return info;
}

std::optional<DeviceInfo::Entry> DeviceInfo::entry(int32_t number) const {
  switch (number) {
  case MV_DEV_NAME:
    return textEntry("Zařízení: název", name);
  case MV_DEV_TYPE:
    return textEntry("Zařízení: typ", type);
  case MV_DEV_KIND:
    return textEntry("Zařízení: druh", kind);
  default:
    break;
  }
  // A recording still answers its kind, but its amplitude, offset and frequency count as numbers
  // the device does not have.
  const bool sampled = signal && signal->kind() != TestSignal::Kind::File;
  if (signal && number == MV_DEV_SIGNAL_KIND)
    return textEntry("AI: testovací signál", signal->kindName());
  if (sampled && number == MV_DEV_SIGNAL_AMPLITUDE)
    return valueEntry("AI: amplituda testovacího signálu [kód]",
                      signal->amplitude());
  if (sampled && number == MV_DEV_SIGNAL_OFFSET)
    return valueEntry("AI: střed testovacího signálu [kód]", signal->offset());
  if (sampled && number == MV_DEV_SIGNAL_FREQUENCY)
    return valueEntry("AI: frekvence testovacího signálu [Hz]",
                      signal->frequency());
  // An impairment's number on a device without an analog input is not answered here and ends as
  // unknown below.
  if (const ImpairmentNumber *entry = impairmentNumber(number); entry && impair)
    return valueEntry(entry->name, impairmentValue(*impair, *entry));
  // Turns a number into an index of a list that starts at `first`, or -1 when it lies outside.
  // With four entries, first + 3 gives 3 and first + 4 gives -1; an empty list gives -1 for every
  // number.
  const auto channelOf = [&](int32_t first, size_t size) {
    const int32_t n = number - first;
    return n >= 0 && n < static_cast<int32_t>(size) ? n : -1;
  };
  if (const int32_t n = channelOf(MV_DEV_LOOPBACK, loopback.size()); n >= 0)
    return valueEntry("AI " + std::to_string(n) + ": čtený výstup",
                      loopback[size_t(n)]);
  if (const int32_t n = channelOf(MV_DEV_CHANNEL_SOURCE, sources.size());
      n >= 0)
    return textEntry("AI " + std::to_string(n) + ": zdroj signálu",
                     sources[size_t(n)]);
  if (const int32_t n = channelOf(MV_DEV_OVER_RANGE, overRange.size()); n >= 0)
    return valueEntry("AI " + std::to_string(n) + ": vzorky mimo rozsah",
                      double(overRange[size_t(n)]));
  const int32_t counter = number - MV_DEV_COUNTER_RATE;
  if (counter >= 0 && counter < static_cast<int32_t>(rates.size()))
    return valueEntry("Čítač " + std::to_string(counter) +
                          ": frekvence vstupních pulzů [Hz]",
                      rates[counter]);
  const int32_t port = number - MV_DEV_DIO_WIRING;
  if (port >= 0 && port < static_cast<int32_t>(wiring.size()))
    return textEntry("DIO port " + std::to_string(port) + ": zapojení vstupu",
                     wiring[port]);
  return std::nullopt;
}

// A name is looked up through its entry, so it exists only where the value does:
// MV_INFO_NAME_OFFSET + 5001 finds entry 5001 and answers its name. An unknown number gives a
// blank entry, whose flags of 0 say so.
DeviceInfo::Entry DeviceInfo::query(int32_t number) const {
  const bool asksName = number > MV_INFO_NAME_OFFSET;
  const std::optional<Entry> found =
      entry(asksName ? number - MV_INFO_NAME_OFFSET : number);
  if (!found)
    return {};
  // A name answers as the catalogue's names do: flags MV_INFO_FLAG_NUMBER,
  // the name as text.
  if (asksName)
    return {{}, 0, found->name, MV_INFO_FLAG_NUMBER};
  return *found;
}

// Call without the device's lock, which the digital ports take themselves. Numbers that no branch
// claims reach the last line, where a fresh snapshot decides between the two refusals.
int32_t DeviceInfo::set(Device &device, int32_t number, const double *value,
                        const char *text) {
  switch (number) {
  case MV_DEV_SIGNAL_KIND:
  case MV_DEV_SIGNAL_AMPLITUDE:
  case MV_DEV_SIGNAL_OFFSET:
  case MV_DEV_SIGNAL_FREQUENCY:
    return setSignal(device, number, value, text);
  default:
    break;
  }
  if (const ImpairmentNumber *entry = impairmentNumber(number))
    return setImpairment(device, *entry, value);
  // The subtraction gives the channel. On a device of another kind the number is not claimed here
  // and goes on to the tests below.
  const int32_t wired = number - MV_DEV_LOOPBACK;
  if (device.isMultifunction() && wired >= 0 && wired < AnalogInput::kChannels)
    return setLoopback(device, wired, value);
  const int32_t counter = number - MV_DEV_COUNTER_RATE;
  if (device.isCounter() && counter >= 0 && counter < kCounterCount) {
    if (!value)
      return MV_ERR_NULL_POINTER;
    return device.counters().setRate(counter, *value);
  }
  const int32_t port = number - MV_DEV_DIO_WIRING;
  if (port >= 0 && port < device.ports().layout().ports) {
    if (!text)
      return MV_ERR_NULL_POINTER;
    return device.ports().setWiring(port, text);
  }
  // What the device has but cannot change, such as its names.
  return ofDevice(device).entry(number) ? MV_ERR_READ_ONLY
                                        : MV_ERR_DEVICE_PARAMETER;
}

} // namespace simcard
