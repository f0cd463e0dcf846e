// The built-in device types as infodemo shows them, checked against what
// the devices of those types accept and report, so that the two cannot
// drift apart.
#include <QTest>
#include <cstring>
#include <vector>

#include "ScriptedCard.h"
#include "morvik_vez01.h"

namespace {

// A numbered value of a built-in type, read through the information
// operation as infodemo reads it.
double parameter(const char *type, int32_t number) {
  char name[MV_NAME_SIZE] = {};
  std::strncpy(name, type, sizeof name - 1);
  char text[MV_NAME_SIZE] = {};
  double value = 0;
  int32_t flags = 0;
  if (Mv_Get_Info_DeviceType(name, number, &value, text, &flags) != 0 ||
      (flags & MV_INFO_FLAG_NUMBER) == 0)
    QTest::qFail("parameter without a number", __FILE__, __LINE__);
  return value;
}

QString parameterText(const char *type, int32_t number) {
  char name[MV_NAME_SIZE] = {};
  std::strncpy(name, type, sizeof name - 1);
  char text[MV_NAME_SIZE] = {};
  double value = 0;
  int32_t flags = 0;
  Mv_Get_Info_DeviceType(name, number, &value, text, &flags);
  return QString::fromUtf8(text, qsizetype(strnlen(text, sizeof text)));
}

class Device {
public:
  explicit Device(const char *name) {
    opened_ = Mv_Init_Driver(&handle_, name) == 0;
  }
  ~Device() {
    if (opened_)
      Mv_Close_Driver(handle_);
  }
  bool opened() const { return opened_; }
  int32_t handle() const { return handle_; }

private:
  int32_t handle_ = 0;
  bool opened_ = false;
};

using RateSetter = int32_t (*)(int32_t, double *, double *);

// Whether the device takes that rate.
bool takesRate(RateSetter setter, int32_t h, double rate) {
  double reserved = 0;
  return setter(h, &rate, &reserved) == 0;
}

void noCallback(uint32_t, uint32_t, const uint32_t *, uint32_t) {}

} // namespace

class BuiltinCatalogueTest : public QObject {
  Q_OBJECT

private slots:
  void multifunctionTypeSaysWhatItsDeviceDoes() {
    ScriptedCard card;
    Device device("EXAM_GENERATE");
    QVERIFY(device.opened());
    const int32_t h = device.handle();
    const char *type = "MV-MF01";

    // Channels: each listed channel can be configured, the next cannot.
    const auto outputs = int32_t(parameter(type, 101));
    QCOMPARE(Mv_Config_Generating(h, outputs - 1, 0, outputs - 1, 1), 0);
    QVERIFY(Mv_Config_Generating(h, outputs, 0, outputs, 1) != 0);
    const auto inputs = int32_t(parameter(type, 201));
    QCOMPARE(Mv_Config_Acquisition(h, 0, 0, inputs - 1, 1), 0);
    QVERIFY(Mv_Config_Acquisition(h, 0, 0, inputs, 1) != 0);

    // Rates: the listed bounds are taken, beyond them nothing is.
    const double outMin = parameter(type, 110);
    const double outMax = parameter(type, 109);
    QVERIFY(takesRate(Mv_Config_Timing_Generating, h, outMin));
    QVERIFY(!takesRate(Mv_Config_Timing_Generating, h, outMin * 0.99));
    QVERIFY(takesRate(Mv_Config_Timing_Generating, h, outMax));
    QVERIFY(!takesRate(Mv_Config_Timing_Generating, h, outMax * 1.01));
    const double inMax = parameter(type, 204);
    QVERIFY(takesRate(Mv_Config_Timing_Acquisition, h, inMax));
    QVERIFY(!takesRate(Mv_Config_Timing_Acquisition, h, inMax * 1.01));

    // Gains: one input range for each gain listed, and no more.
    const QStringList gains =
        parameterText(type, 207).split(QStringLiteral(", "));
    QCOMPARE(parameter(type, 207), gains.first().toDouble());
    for (int32_t range = 0; range < gains.size(); ++range)
      QCOMPARE(Mv_Config_Acquisition(h, 0, range, 0, 1), 0);
    QVERIFY(Mv_Config_Acquisition(h, 0, int32_t(gains.size()), 0, 1) != 0);

    // The output buffer: a larger offer is taken up to its size.
    QCOMPARE(Mv_Config_Generating(h, 0, 0, 0, 1), 0);
    QCOMPARE(Mv_Config_Generating_Mode(h, 2, 0, 0), 0);
    const auto outBuffer = uint32_t(parameter(type, 111));
    std::vector<uint32_t> samples(outBuffer + 1000, 2048);
    uint32_t accepted = 0;
    QCOMPARE(Mv_Set_Buffer_Data(h, samples.data(), uint32_t(samples.size()),
                                &accepted),
             0);
    QCOMPARE(accepted, outBuffer);

    // The input buffer: a block of its size can be asked for, no larger.
    const auto inBuffer = uint32_t(parameter(type, 205));
    QCOMPARE(Mv_Start_Acquisition(h, 2), 0);
    QVERIFY(Mv_Start_Buffer_Data_Request_Sync(h, noCallback, -1, inBuffer + 1,
                                              nullptr) != 0);
    QCOMPARE(
        Mv_Start_Buffer_Data_Request_Sync(h, noCallback, -1, inBuffer, nullptr),
        0);
    Mv_Stop_Buffer_Data_Request(h);
    Mv_Stop_Acquisition(h);
  }

  void counterTypeSaysWhatItsDeviceDoes() {
    ScriptedCard card;
    Device device("EXAM_COUNTER");
    QVERIFY(device.opened());
    const int32_t h = device.handle();
    const char *type = "MV-CT24";

    const auto counters = int32_t(parameter(type, 301));
    QCOMPARE(Mv_Start_Counter(h, counters - 1), 0);
    QVERIFY(Mv_Start_Counter(h, counters) != 0);

    const double lowest = parameter(type, 402);
    const double highest = parameter(type, 403);
    QVERIFY(takesRate(Mv_Config_IRQTimer, h, lowest));
    QVERIFY(!takesRate(Mv_Config_IRQTimer, h, lowest * 0.99));
    QVERIFY(takesRate(Mv_Config_IRQTimer, h, highest));
    QVERIFY(!takesRate(Mv_Config_IRQTimer, h, highest * 1.01));
  }
};

QTEST_GUILESS_MAIN(BuiltinCatalogueTest)
#include "tst_builtin_catalogue.moc"
