// Single-point analog input and output and the digital ports of the
// simulated card: the loopback of a held output level, the wiring of the
// input ports, and the codes for bad arguments and busy channels.
#include <QTest>
#include <functional>

#include "AnalogDevice.h"
#include "ScriptedCard.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

using namespace mvsim;

// One call with the analog and the counter device's handles.
using Attempt = std::function<int32_t(int32_t, int32_t)>;
// The declaration lets Qt store the function in a column of a test table and fetch it again. The
// alias is needed because the commas in the full type would split the macro's argument.
Q_DECLARE_METATYPE(Attempt)
// One call writing an out-value, with the same handles.
using OutCall = std::function<int32_t(int32_t, int32_t, uint32_t *)>;
Q_DECLARE_METATYPE(OutCall)

namespace {

// The code an output channel presents, as a user's test reads it through
// the scripting interface; -1 for code 16 (the channel presents nothing).
int64_t presented(int32_t h, int32_t channel) {
  // The wider signed return type holds any 32-bit code beside the negative markers. Other errors
  // become -1000 minus the code, so code 5 gives -1005, which cannot be taken for a level and
  // shows the cause in a failed comparison.
  uint32_t code = 0;
  const int32_t result = mvSimOutputCode(h, channel, &code);
  if (result == MV_ERR_NOT_RUNNING)
    return -1;
  return result == 0 ? int64_t(code) : -1000 - result;
}

// No test sets an output to this level by number, so a reading of 777 shows that it came from the
// input signal and not from a held output.
constexpr uint32_t kSignalLevel = 777;

// QCOMPARE returns without a value on failure, which a function returning a number does not allow,
// hence the lambda around it. After a failure the caller goes on and receives whatever is in the
// variable, normally the conspicuous preset.
uint32_t single(int32_t h, int32_t channel) {
  uint32_t value = 0xDEADBEEF;
  [&] { QCOMPARE(Mv_Get_SingleAcquisition(h, channel, &value), 0); }();
  return value;
}

uint32_t input(int32_t h, int32_t port) {
  uint32_t value = 0xDEADBEEF;
  [&] { QCOMPARE(Mv_Get_DI(h, port, &value), 0); }();
  return value;
}

// A failure here is recorded but returns just from this helper; the calling test continues.
void useConstantSignal(int32_t h) {
  mvsim::InputSignal signal;
  signal.kind = "constant";
  signal.offset = kSignalLevel;
  QCOMPARE(mvsim::setInputSignal(h, signal), 0);
}

// A card with its analog device and its counter device open.
struct BothDevices {
  // The members are built before this body runs, so the card is already set up when the counter is
  // opened. A constructor cannot stop the test, so the code is kept for the test to check.
  BothDevices() { counterOpenCode = Mv_Init_Driver(&counter, "EXAM_COUNTER"); }
  // The counter is closed before the members are destroyed, while the card still exists.
  ~BothDevices() { Mv_Close_Driver(counter); }
  // A copy would hold the same handle and close it a second time.
  BothDevices(const BothDevices &) = delete;
  BothDevices &operator=(const BothDevices &) = delete;

  // The order of the members matters: the card must exist before the analog device opens on it,
  // and it is destroyed last.
  ScriptedCard card;
  AnalogDevice dev;
  int32_t counter = 0;
  int32_t counterOpenCode = -1;
};

} // namespace

class SinglePointDioTest : public QObject {
  Q_OBJECT

private slots:
  void heldOutputLevelIsReadBackOnItsChannel() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    useConstantSignal(dev.h);
    // Without a held level the input shows its own signal. After Mv_Set_AO the same reading
    // returns the output's level, which is the loopback under test.
    QCOMPARE(single(dev.h, 0), kSignalLevel); // nothing held yet
    QCOMPARE(presented(dev.h, 0), -1);
    QCOMPARE(Mv_Set_AO(dev.h, 0, 1234), 0);
    QCOMPARE(Mv_Set_AO(dev.h, 1, MV_SAMPLE_CODE_MAX), 0);
    QCOMPARE(presented(dev.h, 0), 1234);
    QCOMPARE(presented(dev.h, 1), int64_t(MV_SAMPLE_CODE_MAX));
    QCOMPARE(single(dev.h, 0), 1234u);
    QCOMPARE(single(dev.h, 1), uint32_t(MV_SAMPLE_CODE_MAX));
    // There are outputs 0 and 1 but more inputs, so channel 7 has no output to read back and keeps
    // showing the signal.
    QCOMPARE(single(dev.h, 7), kSignalLevel); // no output of that number
    // Zero is a level like any other: the channel then reads 0 and does not fall back to 777 as if
    // nothing were held.
    QCOMPARE(Mv_Set_AO(dev.h, 0, 0), 0);
    QCOMPARE(single(dev.h, 0), 0u);
  }

  // Generation replaces the held level; once it stops, the channel holds
  // nothing until the next Mv_Set_AO.
  void generationReplacesTheHeldLevel() {
    ScriptedCard card;
    AnalogDevice dev;
    useConstantSignal(dev.h);
    QCOMPARE(Mv_Set_AO(dev.h, 0, 1000), 0);
    QCOMPARE(dev.configureOutput(1000.0, 1), 0);
    // The result is the number of samples taken, here the single one offered.
    QCOMPARE(dev.offer(std::vector<uint32_t>{3000}), 1);
    card.advanceMs(10); // the sample reaches the card's memory
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    card.advanceMs(5);
    QCOMPARE(single(dev.h, 0), 3000u);
    QCOMPARE(presented(dev.h, 0), 3000);
    // While the output is generating, a held level is refused and the stream keeps its channel.
    QCOMPARE(Mv_Set_AO(dev.h, 0, 5), int(MV_ERR_IN_USE));
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    // After the stop neither the generated 3000 nor the earlier 1000 comes back: the channel
    // presents nothing, so the input shows its signal again.
    QCOMPARE(single(dev.h, 0), kSignalLevel);
    QCOMPARE(presented(dev.h, 0), -1);
  }

  void singlePointIsRefusedWhileTheAcquisitionRuns() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(dev.configureInput(1000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    uint32_t value = 0;
    // The refusal comes from the running acquisition, not from the channel: the same call succeeds
    // once it has been stopped.
    QCOMPARE(Mv_Get_SingleAcquisition(dev.h, 3, &value), int(MV_ERR_IN_USE));
    QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    QCOMPARE(Mv_Get_SingleAcquisition(dev.h, 3, &value), 0);
  }

  // The default wiring pairs the ports: port 1 reads what port 0 drives and
  // the other way round; an output port reads back its own value.
  void outputPortIsReadBackThroughTheDefaultWiring() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(input(dev.h, 1), 0u); // port 0 is an input: nothing driven
    QCOMPARE(Mv_Config_DIO(dev.h, 0, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Set_DO(dev.h, 0, 0xA5), 0);
    QCOMPARE(input(dev.h, 0), 0xA5u);
    QCOMPARE(input(dev.h, 1), 0xA5u);
    // The second pair is tried from its higher port, so port 2 reading port 3 covers the wiring in
    // the other direction.
    QCOMPARE(Mv_Config_DIO(dev.h, 3, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Set_DO(dev.h, 3, 0x0F), 0);
    QCOMPARE(input(dev.h, 2), 0x0Fu);
    QCOMPARE(Mv_Config_DIO(dev.h, 0, MV_DIO_INPUT), 0);
    // Turning port 0 back into an input ends its driving. Port 1 drops from 0xA5 to 0, and the old
    // value does not linger.
    QCOMPARE(input(dev.h, 1), 0u);
    QCOMPARE(Mv_Set_DO(dev.h, 0, 1), int(MV_ERR_PORT_DIRECTION));
  }

  void wiringComesFromTheConfiguration() {
    // The entry uses the name of a built-in device and is accepted without an error, so the wiring
    // takes effect for the device opened below.
    ScriptedCard card("[[device]]\nname = \"EXAM_GENERATE\"\n"
                      "type = \"MV-MF01\"\n"
                      "dio = { 0 = \"port 3\", 1 = \"constant 0x5A\", "
                      "2 = \"count 10\" }\n");
    QCOMPARE(card.configError(), std::string());
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    QCOMPARE(input(dev.h, 1), 0x5Au);
    QCOMPARE(input(dev.h, 2), 0u);
    // "count 10" makes ten steps a second of the card's time: 1.55 s gives 15.5, and only whole
    // steps count, hence 15.
    card.advanceMs(1550);
    QCOMPARE(input(dev.h, 2), 15u);
    // The time adds up to 26.55 s, which is 265 whole steps; modulo 256 the port shows 9.
    card.advanceMs(25'000); // 265 steps wrap at the port's 8 bits
    QCOMPARE(input(dev.h, 2), 265u % 256u);
    QCOMPARE(Mv_Config_DIO(dev.h, 3, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Set_DO(dev.h, 3, 200), 0);
    // Port 0 now follows port 3 as configured, instead of its partner in the default pairing.
    QCOMPARE(input(dev.h, 0), 200u);
  }

  void wrongWiringIsAConfigurationError_data() {
    QTest::addColumn<QString>("wiring");
    // The ports are numbered 0 to 3. This row names a missing port as the key, while "port 4"
    // below does so as the source; 256 is the first value that does not fit into 8 bits.
    QTest::newRow("no such port") << "7 = \"constant 1\"";
    QTest::newRow("wider than the port") << "1 = \"constant 256\"";
    QTest::newRow("reads a missing port") << "1 = \"port 4\"";
    QTest::newRow("unknown form") << "1 = \"random\"";
    QTest::newRow("negative count") << "1 = \"count -1\"";
  }
  void wrongWiringIsAConfigurationError() {
    QFETCH(QString, wiring);
    ScriptedCard card("[[device]]\nname = \"EXAM_GENERATE\"\n"
                      "type = \"MV-MF01\"\ndio = { " +
                      wiring.toStdString() + " }\n");
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), int(MV_ERR_CONFIG));
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    Mv_Get_ErrorMessage(MV_ERR_CONFIG, caption, text);
    // The number after this prefix differs from row to row, so only the common beginning of the
    // key is looked for.
    QVERIFY2(std::string(text).find("device.dio.") != std::string::npos, text);
  }

  // Each row calls one operation with one bad argument; `a` is the analog
  // device (port 0 set as output), `c` the counter device.
  void badArgumentsGetTheirCodes_data() {
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<int>("expected");
    uint32_t *const none = nullptr;
    // The parameter type turns each lambda into an Attempt. The stream operator needs exactly the
    // column's type, so a bare lambda could not be put into the table.
    const auto row = [](const char *name, Attempt attempt, int expected) {
      QTest::newRow(name) << attempt << expected;
    };
    row(
        "output channel -1",
        [](int32_t a, int32_t) { return Mv_Set_AO(a, -1, 0); },
        MV_ERR_INVALID_CHANNEL);
    row(
        "output channel 2",
        [](int32_t a, int32_t) { return Mv_Set_AO(a, 2, 0); },
        MV_ERR_INVALID_CHANNEL);
    row(
        "code above the range",
        [](int32_t a, int32_t) {
          // The first code beyond the range is used, so a limit that is off by one would be
          // noticed.
          return Mv_Set_AO(a, 0, MV_SAMPLE_CODE_MAX + 1);
        },
        MV_ERR_SAMPLE_RANGE);
    row(
        "input channel 8",
        [](int32_t a, int32_t) {
          uint32_t v;
          return Mv_Get_SingleAcquisition(a, 8, &v);
        },
        MV_ERR_INVALID_CHANNEL);
    row(
        "null single value",
        [none](int32_t a, int32_t) {
          return Mv_Get_SingleAcquisition(a, 0, none);
        },
        MV_ERR_NULL_POINTER);
    // The number belongs to neither open device, so the handle is what gets refused, before
    // channel and value matter.
    row(
        "closed handle",
        [](int32_t, int32_t c) { return Mv_Set_AO(c + 100, 0, 0); },
        MV_ERR_INVALID_HANDLE);
    row(
        "analog output of the counter device",
        [](int32_t, int32_t c) { return Mv_Set_AO(c, 0, 0); },
        MV_ERR_NOT_SUPPORTED);
    row(
        "analog input of the counter device",
        [](int32_t, int32_t c) {
          uint32_t v;
          return Mv_Get_SingleAcquisition(c, 0, &v);
        },
        MV_ERR_NOT_SUPPORTED);
    row(
        "port -1",
        [](int32_t a, int32_t) {
          uint32_t v;
          return Mv_Get_DI(a, -1, &v);
        },
        MV_ERR_INVALID_PORT);
    row(
        "port 4",
        [](int32_t a, int32_t) { return Mv_Config_DIO(a, 4, MV_DIO_OUTPUT); },
        MV_ERR_INVALID_PORT);
    // 2 is neither of the two directions. The port itself is valid, so the argument code is
    // expected and not the port code.
    row(
        "direction 2",
        [](int32_t a, int32_t) { return Mv_Config_DIO(a, 0, 2); },
        MV_ERR_INVALID_ARGUMENT);
    // Port 0 must already be an output here, otherwise the direction would be wrong as well and
    // the expected code would not be certain.
    row(
        "value wider than 8 bits",
        [](int32_t a, int32_t) { return Mv_Set_DO(a, 0, 256); },
        MV_ERR_PORT_VALUE);
    row(
        "null port value",
        [none](int32_t a, int32_t) { return Mv_Get_DI(a, 0, none); },
        MV_ERR_NULL_POINTER);
    // Port 1 is still an input, because the test function switches only port 0.
    row(
        "writing an input port",
        [](int32_t a, int32_t) { return Mv_Set_DO(a, 1, 1); },
        MV_ERR_PORT_DIRECTION);
    row(
        "ports of the counter device",
        [](int32_t, int32_t c) { return Mv_Config_DIO(c, 0, MV_DIO_OUTPUT); },
        MV_ERR_NOT_SUPPORTED);
  }
  void badArgumentsGetTheirCodes() {
    QFETCH(Attempt, attempt);
    QFETCH(int, expected);
    BothDevices both;
    QCOMPARE(both.counterOpenCode, 0);
    // This sets the stage for the row that writes too wide a value. Both handles are then passed
    // to each attempt, which ignores the one it does not need.
    QCOMPARE(Mv_Config_DIO(both.dev.h, 0, MV_DIO_OUTPUT), 0);
    QCOMPARE(attempt(both.dev.h, both.counter), expected);
  }

  // Each new operation is journalled with its arguments and out-values.
  void newOperationsAreJournalled() {
    ScriptedCard card;
    AnalogDevice dev;
    QCOMPARE(Mv_Set_AO(dev.h, 1, 42), 0);
    QCOMPARE(single(dev.h, 1), 42u);
    const auto reads = card.calls("Mv_Get_SingleAcquisition");
    QCOMPARE(reads.size(), size_t(1));
    QCOMPARE(reads[0].out("outValue"), std::string("42"));
    QCOMPARE(card.calls("Mv_Set_AO").at(0).arg("code"), std::string("42"));
    // Without a code given, the rule fails the call with MV_ERR_SIMULATED_FAULT.
    card.fail("Mv_Get_DI", 1);
    uint32_t value = 0;
    QCOMPARE(Mv_Get_DI(dev.h, 0, &value), int(MV_ERR_SIMULATED_FAULT));
  }

  // The script's rules apply to the new operations as to the others: the
  // second call fails with the rule's code and leaves its out-value alone,
  // the third has its out-value replaced; the journal shows both.
  void faultsAndOverridesApplyToTheNewOperations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("out");
    // Writes the out-value into the address given; analog and counter
    // device handles.
    QTest::addColumn<OutCall>("call");
    using Call = OutCall;
    QTest::newRow("single")
        << "Mv_Get_SingleAcquisition"
        << "outValue" << Call([](int32_t h, int32_t, uint32_t *v) {
             return Mv_Get_SingleAcquisition(h, 0, v);
           });
    QTest::newRow("digital in")
        << "Mv_Get_DI"
        << "outValue" << Call([](int32_t h, int32_t, uint32_t *v) {
             return Mv_Get_DI(h, 1, v);
           });
    QTest::newRow("polling")
        << "Mv_Get_Buffer_Data"
        << "outCount" << Call([](int32_t h, int32_t, uint32_t *v) {
             // No acquisition has been set up, yet polling must return 0 and write a count. The
             // test needs a first call that succeeds without preparation.
             uint32_t samples[4];
             return Mv_Get_Buffer_Data(h, samples, 4, v);
           });
    QTest::newRow("input state")
        << "Mv_Get_State_Buffer_Data_Input"
        << "outState" << Call([](int32_t h, int32_t, uint32_t *v) {
             return Mv_Get_State_Buffer_Data_Input(h, v);
           });
    QTest::newRow("counter status")
        << "Mv_Get_Counter_Status"
        << "outStatus" << Call([](int32_t, int32_t counter, uint32_t *v) {
             return Mv_Get_Counter_Status(counter, 0, v);
           });
    QTest::newRow("parameters")
        << "Mv_Get_Parameters"
        << "outFlags" << Call([](int32_t h, int32_t, uint32_t *v) {
             double value = 0;
             // The operation has several out-values, but just the flags are handed on to be
             // checked. The cast is allowed because the two integer types differ only in their
             // sign.
             char text[MV_NAME_SIZE] = {};
             return Mv_Get_Parameters(h, MV_DEV_SIGNAL_AMPLITUDE, &value, text,
                                      reinterpret_cast<int32_t *>(v));
           });
    // This operation takes the name of a device instead of a handle, so both handles are left
    // unused.
    QTest::newRow("device information")
        << "Mv_Get_Info_DeviceName"
        << "outFlags" << Call([](int32_t, int32_t, uint32_t *v) {
             double value = 0;
             char text[MV_NAME_SIZE] = {};
             return Mv_Get_Info_DeviceName("EXAM_GENERATE", MV_DEV_KIND, &value,
                                           text,
                                           reinterpret_cast<int32_t *>(v));
           });
  }

  void faultsAndOverridesApplyToTheNewOperations() {
    QFETCH(QString, operation);
    QFETCH(QString, out);
    QFETCH(OutCall, call);
    BothDevices both;
    QCOMPARE(both.counterOpenCode, 0);
    const std::string name = operation.toStdString();
    both.card.fail(name, 2, MV_ERR_BUSY);
    both.card.override(name, 3, out.toStdString(), 4242);
    // The preset tells a written value from an untouched one: it must be gone after the first
    // call, still there after the faulted second, and replaced by 4242 after the third.
    uint32_t first = 0xDEADBEEF, second = 0xDEADBEEF, third = 0xDEADBEEF;
    QCOMPARE(call(both.dev.h, both.counter, &first), 0);
    QVERIFY(first != 0xDEADBEEF && first != 4242);
    QCOMPARE(call(both.dev.h, both.counter, &second), MV_ERR_BUSY);
    QCOMPARE(second, 0xDEADBEEFu);
    QCOMPARE(call(both.dev.h, both.counter, &third), 0);
    QCOMPARE(third, 4242u);
    const auto calls = both.card.calls(name);
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[1].result, MV_ERR_BUSY);
    // The flag in the record marks the failure as scripted, which the code alone would not show,
    // since a real call may report busy too.
    QVERIFY(calls[1].faulted);
    QCOMPARE(calls[2].out(out.toStdString()), std::string("4242"));
  }

  // Operations without out-values: a faulted call has no effect.
  void faultedCallsChangeNothing() {
    ScriptedCard card;
    AnalogDevice dev;
    useConstantSignal(dev.h);
    card.fail("Mv_Set_AO", 1);
    card.fail("Mv_Config_DIO", 1);
    card.fail("Mv_Set_Parameters", 1);
    QCOMPARE(Mv_Set_AO(dev.h, 0, 1234), int(MV_ERR_SIMULATED_FAULT));
    QCOMPARE(single(dev.h, 0), kSignalLevel);
    QCOMPARE(Mv_Config_DIO(dev.h, 0, MV_DIO_OUTPUT),
             int(MV_ERR_SIMULATED_FAULT));
    // The direction error is the proof that the faulted Mv_Config_DIO left port 0 as an input.
    QCOMPARE(Mv_Set_DO(dev.h, 0, 1), int(MV_ERR_PORT_DIRECTION));
    const double offset = 5;
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_OFFSET, &offset, ""),
             int(MV_ERR_SIMULATED_FAULT));
    // Had the faulted call set the offset to 5, the constant signal would no longer read 777.
    // Channel 2 is used because it has no output that could cover the signal.
    QCOMPARE(single(dev.h, 2), kSignalLevel);
  }
};

QTEST_GUILESS_MAIN(SinglePointDioTest)
#include "tst_single_point_dio.moc"
