// The device state beyond the streams, as the monitor meets it: a program
// holds an output level, drives a digital port, latches counter status and
// polls the input (until it overflows), and the monitor's reader and its
// window show exactly those values, only while watched.
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "../simcard/AnalogDevice.h"
#include "DeviceStatePanel.h"
#include "MonitorWindow.h"
#include "MvSim.h"
#include "SegmentReader.h"
#include "morvik_vez01.h"

namespace ml = monitorlayout;

// Card time moves only when a test moves it.
constexpr const char kVirtualClock[] = "[card]\nclock = \"virtual\"\n";

class MonitorDeviceStateTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

  // The reader's view of a slot right after the card's publishing pass.
  static std::optional<ml::DeviceState> published(SegmentReader &reader,
                                                  int slot) {
    if (!reader.watch())
      return std::nullopt;
    mvsim::publishNow();
    return reader.state(slot);
  }

  static int slotOf(SegmentReader &reader, uint32_t kind) {
    const auto devices = reader.devices();
    if (devices) {
      for (const auto &device : *devices) {
        if (device.kind == kind)
          return device.slot;
      }
    }
    return -1;
  }

private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    qputenv("MORVIK_VEZ01_MONITOR_DIR", folder_.path().toLocal8Bit());
  }
  void init() { QCOMPARE(mvsim::reset(kVirtualClock), std::string()); }
  void cleanup() { mvsim::reset(); }

  void readerSeesLevelsPortsStatusAndPolling() {
    AnalogDevice analog;
    QCOMPARE(analog.openCode, 0);
    int32_t counters = 0;
    QCOMPARE(Mv_Init_Driver(&counters, "EXAM_COUNTER"), 0);
    SegmentReader reader;
    QVERIFY2(reader.open(mvsim::monitorSegmentPath()), reader.error().c_str());
    const int mf = slotOf(reader, ml::kMultifunction);
    const int ct = slotOf(reader, ml::kCounter);
    QVERIFY(mf >= 0 && ct >= 0);

    // Unwatched, the card publishes none of it.
    QCOMPARE(Mv_Set_AO(analog.h, 1, 3000), 0);
    mvsim::publishNow();
    auto state = reader.state(mf);
    QVERIFY(state);
    QCOMPARE(state->outHeldMask, 0u);
    QCOMPARE(state->portCount, 0u);

    // Watched: the level set last, and every port an input.
    QCOMPARE(Mv_Set_AO(analog.h, 1, 0), 0);
    state = published(reader, mf);
    QVERIFY(state);
    QCOMPARE(state->outHeldMask, 2u);
    QCOMPARE(state->outHeld[1], 0u);
    QCOMPARE(state->portCount, 4u);
    QCOMPARE(state->portWidth, 8u);
    QCOMPARE(state->portOutputs, 0u);

    QCOMPARE(Mv_Set_AO(analog.h, 0, 1234), 0);
    QCOMPARE(Mv_Config_DIO(analog.h, 0, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Set_DO(analog.h, 0, 0xA5), 0);
    QCOMPARE(Mv_Config_DIO(analog.h, 3, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Start_Counter(counters, 3), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(counters), 0);
    mvsim::advanceMs(50.0);
    QCOMPARE(Mv_Load_Counter_Status(counters), 0);
    QCOMPARE(analog.configureInput(100000.0), 0);
    QCOMPARE(Mv_Start_Acquisition(analog.h, 2), 0);
    mvsim::advanceMs(10.0);
    std::vector<uint32_t> samples(400);
    uint32_t taken = 0;
    QCOMPARE(Mv_Get_Buffer_Data(analog.h, samples.data(), 300, &taken), 0);
    QCOMPARE(taken, 300u);

    state = published(reader, mf);
    QVERIFY(state);
    QCOMPARE(state->outHeldMask, 3u);
    QCOMPARE(state->outHeld[0], 1234u);
    QCOMPARE(state->outHeld[1], 0u);
    QCOMPARE(state->portOutputs, 0b1001u);
    // Port 1 is wired to read port 0; port 3 drives 0 until written.
    const uint32_t values[] = {0xA5, 0xA5, 0, 0};
    for (uint32_t p = 0; p < 4; ++p) {
      uint32_t read = 0;
      QCOMPARE(Mv_Get_DI(analog.h, static_cast<int32_t>(p), &read), 0);
      QCOMPARE(state->portValues[p], values[p]);
      QCOMPARE(read, values[p]);
    }
    QCOMPARE(state->inPolled, uint64_t{300});
    QCOMPARE(state->in.samplesLost, uint64_t{0});

    const auto bank = published(reader, ct);
    QVERIFY(bank);
    QCOMPARE(bank->counterCount, ml::kCounters);
    for (uint32_t c = 0; c < ml::kCounters; ++c) {
      uint32_t word = 0;
      QCOMPARE(Mv_Get_Counter_Status(counters, static_cast<int32_t>(c), &word),
               0);
      QCOMPARE(bank->counterStatus[c], word);
    }
    QVERIFY(bank->counterStatus[3] & MV_CNT_STATUS_RUNNING);
    QCOMPARE(bank->counterStatus[4], 0u);

    // The input overflows: what it lost, and what polling took after.
    mvsim::advanceMs(11000.0);
    QCOMPARE(Mv_Get_Buffer_Data(analog.h, samples.data(), 400, &taken), 0);
    QCOMPARE(taken, 400u);
    state = published(reader, mf);
    QVERIFY(state);
    QCOMPARE(state->inPolled, uint64_t{700});
    QCOMPARE(state->in.samplesLost, mvsim::inputState(analog.h)->samplesLost);
    QVERIFY(state->in.samplesLost > 0);

    // A new acquisition counts its polling from the start.
    QCOMPARE(Mv_Stop_Acquisition(analog.h), 0);
    QCOMPARE(Mv_Start_Acquisition(analog.h, 2), 0);
    state = published(reader, mf);
    QVERIFY(state);
    QCOMPARE(state->inPolled, uint64_t{0});
    QCOMPARE(Mv_Close_Driver(counters), 0);
  }

  // The monitor's window shows what its reader read.
  void windowShowsTheState() {
    AnalogDevice analog;
    int32_t counters = 0;
    QCOMPARE(Mv_Init_Driver(&counters, "EXAM_COUNTER"), 0);
    QCOMPARE(Mv_Set_AO(analog.h, 0, 1234), 0);
    QCOMPARE(Mv_Config_DIO(analog.h, 2, MV_DIO_OUTPUT), 0);
    QCOMPARE(Mv_Set_DO(analog.h, 2, 0x3C), 0);
    // Input 3 reads output 0 as well; the others keep the file's wiring.
    QCOMPARE(mvSimSetLoopback(analog.h, 3, 0), 0);
    QCOMPARE(Mv_Start_Counter(counters, 5), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(counters), 0);
    QCOMPARE(Mv_Load_Counter_Status(counters), 0);

    MonitorWindow window(folder_.path());
    window.show();
    QVERIFY(
        window.choose(static_cast<int>(QCoreApplication::applicationPid())));
    auto *panel = window.findChild<DeviceStatePanel *>("deviceState");
    QVERIFY(panel);
    auto *held = panel->findChild<QLabel *>("heldLevels");
    auto *polling = panel->findChild<QLabel *>("polling");
    auto *status = panel->findChild<QLabel *>("counterStatus");
    auto *ports = panel->findChild<QTableWidget *>("ports");
    auto *sources = panel->findChild<QLabel *>("inputSources");
    QVERIFY(held && polling && status && ports && sources);
    // The first refresh asks the card to publish; the next one reads it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          window.refresh();
          mvsim::publishNow();
          window.refresh();
          return ports->rowCount() == 4;
        }(),
        20000);
    QCOMPARE(held->text(), QStringLiteral("Analogové výstupy (drží úroveň): "
                                          "AO0 = 1234, AO1 bez úrovně"));
    QCOMPARE(polling->text(),
             QStringLiteral("Analogový vstup: předáno čtením 0 vzorků, "
                            "ztraceno 0 vzorků"));
    QCOMPARE(status->text(), QStringLiteral("Stavová slova čítačů: 5: 0x1"));
    // Each channel's source as the card names it; neighbours alike are one.
    const auto source = [&](int channel) {
      char text[128] = {};
      mvSimChannelSource(analog.h, channel, text, sizeof text);
      return QString::fromUtf8(text);
    };
    QVERIFY(source(0).startsWith(QStringLiteral("output 0")));
    QCOMPARE(source(3), source(0));
    QCOMPARE(sources->text(),
             QStringLiteral("Zdroje vstupů: AI0: %1; AI1: %2; AI2: %3; "
                            "AI3: %1; AI4–AI7: %4")
                 .arg(source(0), source(1), source(2), source(4)));
    QVERIFY(source(2) != source(1));
    QCOMPARE(source(7), source(4));
    QCOMPARE(ports->item(2, 0)->text(), QStringLiteral("výstup"));
    QCOMPARE(ports->item(2, 1)->text(), QStringLiteral("0x3c (60)"));
    QCOMPARE(ports->item(3, 0)->text(), QStringLiteral("vstup"));
    QCOMPARE(ports->item(3, 1)->text(), QStringLiteral("0x3c (60)"));
    if (const QByteArray shot = qgetenv("MONITOR_SHOT"); !shot.isEmpty())
      window.grab().save(QString::fromLocal8Bit(shot));
    QCOMPARE(Mv_Close_Driver(counters), 0);
  }

  // While the output plays its buffer the panel does not call its channels
  // levelless, and while a data callback takes the input it does not count
  // "0 samples read".
  void panelNamesStreamsAndCallbacks() {
    const struct {
      uint32_t outRunning, heldMask, inRequest;
      QString outputs, input;
    } cases[] = {
        {1, 0, 0, QStringLiteral("Analogové výstupy: generují z bufferu"),
         QStringLiteral("Analogový vstup: předáno čtením 9 vzorků, "
                        "ztraceno 3 vzorků")},
        {1, 2, 1,
         QStringLiteral("Analogové výstupy: generují z bufferu, drží "
                        "úroveň: AO1 = 7"),
         QStringLiteral("Analogový vstup: vzorky přebírá zpětné volání "
                        "programu, ztraceno 3 vzorků")},
        {0, 2, 1,
         QStringLiteral("Analogové výstupy (drží úroveň): AO0 bez úrovně, "
                        "AO1 = 7"),
         QStringLiteral("Analogový vstup: vzorky přebírá zpětné volání "
                        "programu, ztraceno 3 vzorků")},
    };
    for (const auto &c : cases) {
      monitorlayout::DeviceState state{};
      state.out.running = int32_t(c.outRunning);
      state.outHeldMask = c.heldMask;
      state.outHeld[1] = 7;
      state.in.requestActive = int32_t(c.inRequest);
      state.inPolled = 9;
      state.in.samplesLost = 3;
      DeviceStatePanel panel;
      panel.showStates(state, std::nullopt);
      QCOMPARE(panel.findChild<QLabel *>("heldLevels")->text(), c.outputs);
      QCOMPARE(panel.findChild<QLabel *>("polling")->text(), c.input);
    }
  }
};

QTEST_MAIN(MonitorDeviceStateTest)
#include "tst_monitor_device_state.moc"
