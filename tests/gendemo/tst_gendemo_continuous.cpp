// Continuous generation and acquisition: the start sequences of the four
// check-box combinations, the hand-overs and refills, Stop, the monitors and
// the data callback.
#include <QCheckBox>
#include <QEventLoop>
#include <QLocale>
#include <QMessageBox>
#include <QThread>
#include <thread>

#include "GendemoTest.h"
#include "MessageRecorder.h"
#include "SampleMath.h"

using platform::MB_ICONERROR;
using platform::MB_OK;

namespace {

// The buttons enabled while nothing runs. The order has to be that of kOperationButtons, since
// enabledButtons answers in that order and lists are compared element by element.
const QStringList kIdleButtons{"ConfigureCircleGenerate",
                               "GenerateMeasureContinual"};

// Every operation of the continuous mode succeeds without the card doing
// anything. The first hand-over takes `first` samples, every later one
// `refill`, and the status reports the first hand-over as taken.
void scriptContinual(ScriptedCard &card, int64_t first, int64_t refill) {
  // These rules only make the calls succeed; the values that the start sequence reads come from
  // the overrides below.
  succeedAlways(card,
                {"Mv_Config_Acquisition", "Mv_Config_Timing_Acquisition",
                 "Mv_Start_Acquisition", "Mv_Start_Buffer_Data_Request_Sync",
                 "Mv_Stop_Buffer_Data_Request", "Mv_Stop_Acquisition",
                 "Mv_Get_Buffer_Status", "Mv_Config_Generating",
                 "Mv_Config_Timing_Generating", "Mv_Config_Generating_Mode",
                 "Mv_Set_Buffer_Data", "Mv_Get_Generating_Status",
                 "Mv_Start_Generating", "Mv_Stop_Generating"});
  // A later rule overrides an earlier one for the same call.
  card.override("Mv_Set_Buffer_Data", 0, "outAccepted", refill);
  card.override("Mv_Set_Buffer_Data", 1, "outAccepted", first);
  // The start waits until the card reports the first hand-over as taken, so an equal value ends
  // the wait at its first query.
  card.override("Mv_Get_Generating_Status", 0, "outValue", first);
}

// Call this after openWindow: opening a window binds the table again and drops the spies. The
// slots watched are those of the start alone, so calls made by Stop or the input monitor do not
// appear.
void spyOnTheStart() {
  spyOn<&TDriverEntryTable::Mv_Config_Acquisition,
        &TDriverEntryTable::Mv_Config_Timing_Acquisition,
        &TDriverEntryTable::Mv_Config_Generating,
        &TDriverEntryTable::Mv_Config_Timing_Generating,
        &TDriverEntryTable::Mv_Config_Generating_Mode,
        &TDriverEntryTable::Mv_Set_Buffer_Data,
        &TDriverEntryTable::Mv_Get_Generating_Status,
        &TDriverEntryTable::Mv_Start_Generating,
        &TDriverEntryTable::Mv_Start_Acquisition,
        &TDriverEntryTable::Mv_Start_Buffer_Data_Request_Sync>();
}

// Both boxes are set each time, so no test depends on their initial state. The click runs the
// whole start before it returns, which lets callers check the result at once.
void start(TExample *window, bool measure, bool generate) {
  control<QCheckBox>(window, "ChMeasure_wanted")->setChecked(measure);
  control<QCheckBox>(window, "ChGenerate_wanted")->setChecked(generate);
  click(window, "GenerateMeasureContinual");
}

// Names come in the fixed order of this list, not in the order in which the timers were started;
// expected lists have to follow it.
QStringList activeTimers(QWidget *window) {
  QStringList names;
  for (const char *name :
       {"TimerGenerateData", "OutputScanTimer", "InputScanTimer"}) {
    if (timer(window, name)->isActive())
      names << QString::fromLatin1(name);
  }
  return names;
}

// Where each hand-over begins inside the output buffer.
std::vector<int64_t> &handOverOffsets() {
  // The recording function is stored in the table as a plain function pointer and cannot capture
  // anything, so its results go into this static list.
  static std::vector<int64_t> offsets;
  return offsets;
}

// The address that the slot held before recording; recordingSetBufferData passes each call on to
// it.
Mv_Set_Buffer_Data_fn cardSetBufferData = nullptr;

int32_t recordingSetBufferData(int32_t h, const uint32_t *samples,
                               uint32_t count, uint32_t *accepted) {
  // The difference of the pointers is an offset in samples, not bytes. It needs a live window,
  // whose buffer is the one being handed over.
  handOverOffsets().push_back(samples - Example->outputBuffer());
  return cardSetBufferData(h, samples, count, accepted);
}

// Use this once after each openWindow, which fills the slot afresh. A second call on the same
// binding would save the recorder as its own target, and the next hand-over would recurse without
// end.
void recordHandOvers() {
  cardSetBufferData = DriverEntryTable.Mv_Set_Buffer_Data.address;
  DriverEntryTable.Mv_Set_Buffer_Data.address = recordingSetBufferData;
  handOverOffsets().clear();
}

QStringList repeated(const QString &text, int times) {
  QStringList list;
  for (int i = 0; i < times; ++i)
    list << text;
  return list;
}

// Calls the callback directly, as the card would, so the tests of the average need no running
// acquisition.
void deliver(const std::vector<uint32_t> &samples) {
  AcquisitionDataCallback(0, 0, samples.data(),
                          static_cast<uint32_t>(samples.size()));
}

} // namespace

// Each test creates the scripted card and the recorders before the window. Locals are destroyed in
// reverse order, so the window goes first, while the card it uses still exists.
class ContinuousTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs this after each test function and data row. It catches a window or box left open,
  // and it takes back the default locale that averageText sets, which would otherwise change the
  // number texts of later tests.
  void cleanup() {
    QVERIFY(visibleTopLevels().isEmpty());
    QLocale::setDefault(QLocale::c());
  }

  // The number after "@" is the ControlState at the moment of the call, so a row fixes both the
  // order of the calls and the points where the state changes.
  void startRunsTheChosenParts_data() {
    QTest::addColumn<bool>("measure");
    QTest::addColumn<bool>("generate");
    QTest::addColumn<QStringList>("calls"); // operation@ControlState
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("timers");

    const QStringList input{"Mv_Config_Acquisition@0",
                            "Mv_Config_Timing_Acquisition@0"};
    // The six output calls share one state because it changes only after Mv_Start_Generating, the
    // last of them, has succeeded.
    auto output = [](int state) {
      QStringList calls;
      for (const char *operation :
           {"Mv_Config_Generating", "Mv_Config_Timing_Generating",
            "Mv_Config_Generating_Mode", "Mv_Set_Buffer_Data",
            "Mv_Get_Generating_Status", "Mv_Start_Generating"})
        calls << QStringLiteral("%1@%2").arg(operation).arg(state);
      return calls;
    };
    auto inputStart = [](int state) {
      return QStringList{
          QStringLiteral("Mv_Start_Acquisition@%1").arg(state),
          QStringLiteral("Mv_Start_Buffer_Data_Request_Sync@%1").arg(state)};
    };
    // One refill makes ten hand-overs; with the one in the start sequence that gives eleven for
    // each start with output.
    auto refill = [](int state) {
      return repeated(QStringLiteral("Mv_Set_Buffer_Data@%1").arg(state), 10);
    };

    QTest::newRow("neither")
        << false << false << QStringList{} << 0 << QStringList{};
    // The state goes to 8 once the input is configured and to 12 once its data request runs.
    QTest::newRow("input") << true << false << input + inputStart(8) << 12
                           << QStringList{"InputScanTimer"};
    QTest::newRow("output")
        << false << true << output(0) + refill(4) << 4
        << QStringList{"TimerGenerateData", "OutputScanTimer"};
    // Both parts are configured, and the output is started, before the acquisition starts. The
    // state goes from 0 to 8 after the input's configuration, to 4 after Mv_Start_Generating and
    // to 12 after the data request, so the refill that follows runs at 12.
    QTest::newRow("both") << true << true
                          << input + output(8) + inputStart(4) + refill(12)
                          << 12
                          << QStringList{"TimerGenerateData", "OutputScanTimer",
                                         "InputScanTimer"};
  }

  void startRunsTheChosenParts() {
    QFETCH(bool, measure);
    QFETCH(bool, generate);
    QFETCH(QStringList, calls);
    QFETCH(int, state);
    QFETCH(QStringList, timers);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    // Drops whatever opening the window journalled, so that the argument checks below see only
    // calls of the start.
    card.clearJournal();
    // This has to follow openWindow, whose binding would remove the spies.
    spyOnTheStart();

    start(window.get(), measure, generate);

    QCOMPARE(spiedCallTexts(), calls);
    QCOMPARE(window->controlState(), state);
    QCOMPARE(activeTimers(window.get()), timers);
    QCOMPARE(boxes.count(), size_t(0));
    QCOMPARE(window->outputBuffer() != nullptr, generate);
    // At 10000 samples a second a block of 102400 lasts 10.24 s, so 40960 ms is the playing time
    // of four blocks.
    if (generate)
      QCOMPARE(timer(window.get(), "TimerGenerateData")->interval(), 40960);

    const std::string h = std::to_string(DriverHandle);
    // The loops from here on pass over operations that the row does not call; that the right ones
    // were called is settled by the comparison of spiedCallTexts above.
    for (const auto &call : card.calls("Mv_Config_Acquisition"))
      QCOMPARE(call.args, mvsim::NamedValues({{"h", h},
                                              {"mode", "0"},
                                              {"range", "0"},
                                              {"channel", "0"},
                                              {"enable", "1"}}));
    for (const auto &call : card.calls("Mv_Config_Generating"))
      QCOMPARE(call.args, mvsim::NamedValues({{"h", h},
                                              {"channel", "0"},
                                              {"range", "0"},
                                              {"sourceChannel", "0"},
                                              {"enable", "1"}}));
    for (const char *timing :
         {"Mv_Config_Timing_Acquisition", "Mv_Config_Timing_Generating"}) {
      for (const auto &call : card.calls(timing)) {
        QCOMPARE(call.arg("rate"), std::string("10000"));
        QCOMPARE(call.arg("reserved"), std::string("0"));
      }
    }
    // Of these arguments only the trigger depends on the choice: it is 1 when input is measured
    // too, and 0 for output alone.
    for (const auto &call : card.calls("Mv_Config_Generating_Mode"))
      QCOMPARE(call.args,
               mvsim::NamedValues({{"h", h},
                                   {"mode", "2"},
                                   {"repeat", "0"},
                                   {"trigger", measure ? "1" : "0"}}));
    for (const auto &call : card.calls("Mv_Set_Buffer_Data"))
      QCOMPARE(call.arg("count"), std::string("102400"));
    // The start's wait asks with selector 2, while the output monitor asks with 0; the two queries
    // are not interchangeable.
    for (const auto &call : card.calls("Mv_Get_Generating_Status"))
      QCOMPARE(call.arg("selector"), std::string("2"));
    for (const auto &call : card.calls("Mv_Start_Acquisition"))
      QCOMPARE(call.arg("mode"), std::string("2"));
    for (const auto &call : card.calls("Mv_Start_Buffer_Data_Request_Sync")) {
      // The journal writes "@" for this argument, so the check cannot tell which function was
      // passed.
      QCOMPARE(call.arg("callback"), std::string("@"));
      QCOMPARE(call.arg("channels"), std::string("-1"));
      QCOMPARE(call.arg("blockLength"), std::string("102400"));
      QCOMPARE(call.arg("user"), std::string("@"));
    }
    window->close();
  }

  // Each refill pass begins where the samples taken so far end, reduced to
  // the first block.
  void handOversContinueOneAnother_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("refill");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<int>("polls");
    // Every position is a multiple of the block, so each hand-over begins at 0 again.
    QTest::newRow("whole blocks")
        << 102400 << 102400 << QList<qint64>(11, 0) << 1;
    // Positions grow by 50000 once and then by 60000, and are reduced by 102400: 50000, then
    // 110000 gives 7600, 170000 gives 67600, 230000 gives 25200. A hand-over of 102400 samples
    // from 85200 ends at 187600, which is why the buffer has to reach beyond its first block.
    QTest::newRow("parts") << 50000 << 60000
                           << QList<qint64>{0,     50000, 7600,  67600,
                                            25200, 85200, 42800, 400,
                                            60400, 18000, 78000}
                           << 1;
    // When the first hand-over takes nothing there is nothing to wait for, so the status is not
    // queried at all.
    QTest::newRow("nothing taken") << 0 << 0 << QList<qint64>(11, 0) << 0;
    QList<qint64> same(11, 50000);
    // The first hand-over begins at 0 and takes 50000; the ten that follow take nothing and so
    // stay at 50000.
    same[0] = 0;
    QTest::newRow("refill takes nothing") << 50000 << 0 << same << 1;
  }

  void handOversContinueOneAnother() {
    QFETCH(int, first);
    QFETCH(int, refill);
    QFETCH(QList<qint64>, offsets);
    QFETCH(int, polls);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, first, refill);
    auto window = openWindow();
    card.clearJournal();
    // Recording begins after the window has bound the table and before the start, so that the
    // first hand-over is included.
    recordHandOvers();

    start(window.get(), false, true);
    QCOMPARE(QList<qint64>(handOverOffsets().begin(), handOverOffsets().end()),
             offsets);
    // The position itself is not reduced to a block: the row "parts" ends at 50000 + 10 * 60000 =
    // 650000.
    QCOMPARE(window->outputPosition(), uint64_t(first) + 10 * uint64_t(refill));
    QCOMPARE(int(card.calls("Mv_Get_Generating_Status").size()), polls);
    QCOMPARE(window->controlState(), 4);
    window->close();
  }

  void secondStartFillsAFreshBufferFromZero() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    QCOMPARE(window->outputPosition(), uint64_t(11 * kBlockLength));
    click(window.get(), "StopContinual");
    // Stop leaves buffer and position alone.
    QCOMPARE(window->outputPosition(), uint64_t(11 * kBlockLength));

    // A rule counts calls from the moment it is added, so call 1 below is the first hand-over of
    // the second start, although eleven were made before. The general rule comes first because the
    // later one overrides it.
    card.override("Mv_Set_Buffer_Data", 0, "outAccepted", 0);
    card.override("Mv_Set_Buffer_Data", 1, "outAccepted", 30000);
    // The status has to report the new first amount, or the second start would wait for it until
    // it gave up.
    card.override("Mv_Get_Generating_Status", 0, "outValue", 30000);
    recordHandOvers();
    click(window.get(), "GenerateMeasureContinual");
    // A position carried over from the first start would give 1126400 + 30000 here. The offset
    // checked next could not show that, since eleven whole blocks reduce to 0.
    QCOMPARE(window->outputPosition(), uint64_t(30000));
    QCOMPARE(handOverOffsets().at(1), int64_t(30000));

    // The whole buffer is compared with a newly filled one, not just the part that has been handed
    // over.
    std::vector<uint32_t> expected(kOutputBufferLength);
    fillContinuousBuffer(expected.data());
    QVERIFY(
        std::equal(expected.begin(), expected.end(), window->outputBuffer()));
    window->close();
  }

  void bufferFollowsTheFormula() {
    // The first four indexes lie a quarter of a block apart. Index 102400 opens the second block,
    // and its 2040 against the 2047 of index 0 shows that the second block is not a copy of the
    // first.
    const std::pair<uint32_t, uint32_t> elements[] = {
        {0, 2047}, {25600, 4093}, {51200, 2050}, {76800, 0}, {102400, 2040}};
    for (auto [index, value] : elements)
      QCOMPARE(continuousBufferValue(index), value);
    std::vector<uint32_t> buffer(kOutputBufferLength);
    fillContinuousBuffer(buffer.data());
    // The peak is above the 4093 found at a quarter of the block, so it lies at another index.
    QCOMPARE(*std::max_element(buffer.begin(), buffer.end()), 4094u);
  }

  void stopAfterAFailedStartStopsEverything() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    // Faults are added before scriptContinual, because its rules make every call succeed and an
    // earlier rule for a particular call wins over them.
    card.fail("Mv_Config_Generating", 1, MV_ERR_INVALID_CHANNEL);
    for (const char *stop :
         {"Mv_Stop_Generating", "Mv_Stop_Buffer_Data_Request",
          "Mv_Stop_Acquisition"})
      card.fail(stop, 1, MV_ERR_NOT_RUNNING);
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), true, true);
    // The input was already configured when the output's first call failed, which leaves the state
    // at 8 and Stop as the one way on.
    QCOMPARE(window->controlState(), 8);
    QCOMPARE(enabledButtons(window.get()), QStringList{"StopContinual"});
    QCOMPARE(activeTimers(window.get()), QStringList{});

    // Stop acts on the parts chosen at Start, whatever the boxes show now.
    control<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(false);
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(false);
    boxes.clear();
    card.clearJournal();
    click(window.get(), "StopContinual");

    // The output stops first, then the data request, then the acquisition. Each call is made
    // although the one before it failed, so one refusal does not leave the other parts running.
    QCOMPARE(operationsOf(card),
             QStringList({"Mv_Stop_Generating", "Mv_Stop_Buffer_Data_Request",
                          "Mv_Stop_Acquisition"}));
    QCOMPARE(boxes.count(), size_t(3));
    for (const auto &box : boxes.messages())
      QCOMPARE(box.text, QStringLiteral("Činnost neprobíhá."));
    // The window returns to idle even though all three calls failed; otherwise the user could not
    // start again.
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(enabledButtons(window.get()), kIdleButtons);
    window->close();
  }

  // Failing the k-th call of a start with both parts: the failure is shown,
  // the state is the one reached before it, and no timer runs; a failing
  // refill alone leaves the mode running.
  void startFailureKeepsTheStateReached_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("handOvers");
    // The state is the one in force when the operation fails, and handOvers counts the calls of
    // Mv_Set_Buffer_Data, a failing one included.
    struct Step {
      const char *operation;
      int state;
      int handOvers;
    };
    // The rows follow the call order, so the state column shows the two changes: to 8 after the
    // input's timing and to 4 after Mv_Start_Generating.
    const Step steps[] = {{"Mv_Config_Acquisition", 0, 0},
                          {"Mv_Config_Timing_Acquisition", 0, 0},
                          {"Mv_Config_Generating", 8, 0},
                          {"Mv_Config_Timing_Generating", 8, 0},
                          {"Mv_Config_Generating_Mode", 8, 0},
                          {"Mv_Set_Buffer_Data", 8, 1},
                          {"Mv_Get_Generating_Status", 8, 1},
                          {"Mv_Start_Generating", 8, 1},
                          {"Mv_Start_Acquisition", 4, 1},
                          {"Mv_Start_Buffer_Data_Request_Sync", 4, 1}};
    for (const Step &step : steps)
      QTest::newRow(step.operation) << QString::fromLatin1(step.operation) << 1
                                    << step.state << step.handOvers;
    // Call 2 is the first pass of the refill. Its failure ends that refill, so two hand-overs are
    // made instead of eleven, but the start itself has succeeded and the state is 12.
    QTest::newRow("first refill pass")
        << QStringLiteral("Mv_Set_Buffer_Data") << 2 << 12 << 2;
  }

  void startFailureKeepsTheStateReached() {
    QFETCH(QString, operation);
    QFETCH(int, call);
    QFETCH(int, state);
    QFETCH(int, handOvers);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    card.fail(operation.toStdString(), call, MV_ERR_INVALID_MODE);
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    card.clearJournal();

    start(window.get(), true, true);
    // One failure gives one box, even where it ends the whole start.
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Neplatný režim činnosti."));
    QCOMPARE(window->controlState(), state);
    QCOMPARE(int(card.calls("Mv_Set_Buffer_Data").size()), handOvers);
    // Only the row for the refill fails a second call, and it is the only one in which the timers
    // run.
    const bool running = call == 2;
    QCOMPARE(activeTimers(window.get()).size(), running ? 3 : 0);
    // Nothing is called after the failing operation: a failed start does not undo what it has done
    // but leaves that to Stop.
    if (!running)
      QCOMPARE(operationsOf(card).last(), operation);
    window->close();
  }

  void startWaitGivesUpAfterTenSeconds() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    // The card keeps reporting 1000 of the 102400 samples handed over, so the wait can never be
    // satisfied.
    card.override("Mv_Get_Generating_Status", 0, "outValue", 1000);
    auto window = openWindow();
    card.clearJournal();

    start(window.get(), false, true);
    QCOMPARE(card.calls("Mv_Get_Generating_Status").size(), size_t(100));
    // 100 queries over 10000 ms make one query every 100 ms. VirtualSleep adds up the waits, so
    // the test need not last ten seconds.
    QCOMPARE(sleep.sleptMs(), uint64_t(10000));
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba"));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral(
                 "Karta nepřevzala data do 10 s, generování nebylo spuštěno."));
    QCOMPARE(boxes.messages()[0].flags, unsigned(MB_OK | MB_ICONERROR));
    // After giving up, the start leaves the output unstarted and the state at 0, so no Stop is
    // needed before another try.
    QVERIFY(card.calls("Mv_Start_Generating").empty());
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(activeTimers(window.get()), QStringList{});
    window->close();
  }

  // A coarse timer may fire a 41 s refill up to 5 % late, long enough for
  // the output to run dry; the refill runs at its interval to the
  // millisecond, while the 200 ms monitors may stay coarse.
  void refillRunsAtItsExactInterval() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    QTimer *refill = timer(window.get(), "TimerGenerateData");
    QVERIFY(refill->isActive());
    QCOMPARE(refill->interval(), 40960);
    // QTimer is coarse unless told otherwise. Five percent of 40960 ms is 2048 ms, so the type has
    // to be set explicitly.
    QCOMPARE(refill->timerType(), Qt::PreciseTimer);
    QCOMPARE(timer(window.get(), "OutputScanTimer")->interval(), 200);
    window->close();
  }

  void outputMonitorShowsTheLevelOrTheError() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    // The start has already queried the status once; clearing the journal makes entry 0 the
    // monitor's own query.
    card.clearJournal();

    // The value is above 2^31, so a level treated as a signed 32-bit number would show as
    // negative.
    card.override("Mv_Get_Generating_Status", 1, "outValue", 4000000000);
    window->OutputScanTimerTimer();
    QCOMPARE(card.calls("Mv_Get_Generating_Status")[0].arg("selector"),
             std::string("0"));
    QCOMPARE(fieldText(window.get(), "OutputBufferText"),
             QStringLiteral("4000000000"));

    // The old rules have to go first: their blanket success was added earlier and would win over
    // the new fault. scriptContinual then restores it for the other operations.
    mvsim::clearScript();
    card.fail("Mv_Get_Generating_Status", 1, MV_ERR_UNDERRUN);
    scriptContinual(card, kBlockLength, kBlockLength);
    window->OutputScanTimerTimer();
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba generování"));
    // On an error the field keeps the last level that was read.
    QCOMPARE(fieldText(window.get(), "OutputBufferText"),
             QStringLiteral("4000000000"));
    window->close();
  }

  // A failing input query is not reported; the field keeps its last value.
  void inputMonitorShowsTheLevel() {
    ScriptedCard card;
    MessageRecorder boxes;
    scriptContinual(card, kBlockLength, kBlockLength);
    // This follows scriptContinual because for out-values the later rule wins, the reverse of the
    // order needed for faults.
    card.override("Mv_Get_Buffer_Status", 1, "outValue", 1234);
    auto window = openWindow();
    start(window.get(), true, false);

    window->InputScanTimerTimer();
    QCOMPARE(fieldText(window.get(), "InputBufferText"),
             QStringLiteral("1234"));
    mvsim::clearScript();
    card.fail("Mv_Get_Buffer_Status", 1, MV_ERR_OVERRUN);
    scriptContinual(card, kBlockLength, kBlockLength);
    window->InputScanTimerTimer();
    QCOMPARE(fieldText(window.get(), "InputBufferText"),
             QStringLiteral("1234"));
    // This also covers the failed query above, which the output monitor would have reported with a
    // box.
    QCOMPARE(boxes.count(), size_t(0));
    window->close();
  }

  // Error boxes have no owner: while one waits, the window still works.
  void stopWorksWhileAnErrorBoxIsOpen() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    // Call 1 is the query of the start's wait, so call 2 is the first one the monitor makes.
    card.fail("Mv_Get_Generating_Status", 2, MV_ERR_UNDERRUN);
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    // The handler runs while the box is still waiting, so Stop is clicked in the middle of the
    // monitor's tick. When the tick resumes it must not restart a timer or change the state again.
    boxes.setWhileOpen([&](const platform::MessageRequest &) {
      click(window.get(), "StopContinual");
    });

    window->OutputScanTimerTimer();
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(activeTimers(window.get()), QStringList{});
    window->close();
  }

  // A failure of the output monitor that comes while its box is open gets
  // its own box once that one is closed, and no more boxes than that.
  void outputMonitorShowsAFailureThatCameWhileItsBoxWasOpen() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    card.fail("Mv_Get_Generating_Status", 2, MV_ERR_UNDERRUN);
    // Calls 3 and 4 come while the box for call 2 is open. Their code differs from that of call 2,
    // so the texts tell which failure the second box reports.
    card.fail("Mv_Get_Generating_Status", 3, MV_ERR_SIMULATED_FAULT);
    card.fail("Mv_Get_Generating_Status", 4, MV_ERR_SIMULATED_FAULT);
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    boxes.setWhileOpen([&](const platform::MessageRequest &) {
      // Only the first box triggers the extra ticks; without the condition the second box would
      // query again and upset the count below.
      if (boxes.count() == 1) {
        window->OutputScanTimerTimer();
        window->OutputScanTimerTimer();
      }
    });

    window->OutputScanTimerTimer();
    // The two failures that came during the first box are merged into a single further box.
    QCOMPARE(boxes.count(), size_t(2));
    QVERIFY(boxes.messages()[0].text != boxes.messages()[1].text);
    window->OutputScanTimerTimer();
    QCOMPARE(boxes.count(), size_t(2));
    // One query by the start, one that opened the first box, two while it was open and a last one
    // that succeeded.
    QCOMPARE(card.calls("Mv_Get_Generating_Status").size(), size_t(5));
    window->close();
  }

  // Real boxes opened inside the timers' own ticks: while the refill's box
  // and the output monitor's box wait for the user, the refill goes on at
  // its pace and the monitor goes on asking, with one box at a time.
  void timersKeepTheirPaceWhileTheirBoxesAreOpen() {
    ScriptedCard card;
    VirtualSleep sleep;
    // The start hands over 11 blocks; the first tick's first pass fails.
    // The start's wait is answered, every later status query fails.
    card.fail("Mv_Set_Buffer_Data", 12, MV_ERR_UNDERRUN);
    // The rule for call 1 has to stand before the failure of every call, since the earliest
    // fitting rule decides whether a call fails. The blanket success that scriptContinual adds
    // later therefore does not hide these failures either.
    card.skip("Mv_Get_Generating_Status", 1);
    card.fail("Mv_Get_Generating_Status", 0, MV_ERR_UNDERRUN);
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    QCOMPARE(card.calls("Mv_Set_Buffer_Data").size(), size_t(11));
    // A tick every 100 ms replaces the 40960 ms interval, so that the refill comes round often
    // enough to be observed.
    timer(window.get(), "TimerGenerateData")->setInterval(100);
    timer(window.get(), "TimerGenerateData")->start();

    // Looks for visible boxes only, since a closed one can remain among the top-level widgets
    // until it is deleted.
    auto openBoxes = [] {
      QList<QMessageBox *> boxes;
      for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
          boxes << box;
      }
      return boxes;
    };
    // The boxes wait in event loops of their own, nested in this one: the
    // test looks and acts from timers, as a user would while they wait.
    qsizetype boxesOpen = 0, boxesAfterClosing = 0;
    size_t handOvers = 0, queries = 0;
    QEventLoop done;
    QTimer closer; // closes whatever is left at the end
    closer.setInterval(50);
    // Closes boxes repeatedly, because a failure that came while one box was open can bring up
    // another as soon as that one is closed.
    connect(&closer, &QTimer::timeout, &done, [&] {
      for (QMessageBox *box : openBoxes())
        box->accept();
    });
    // By 1500 ms the first refill tick and the first monitor tick are long past, so both boxes are
    // open when the counting starts.
    QTimer::singleShot(1500, &done, [&] {
      handOvers = card.calls("Mv_Set_Buffer_Data").size();
      queries = card.calls("Mv_Get_Generating_Status").size();
      QTimer::singleShot(1000, &done, [&] {
        boxesOpen = openBoxes().size();
        // The counter held the total at the start of the second and now becomes the number of
        // hand-overs made during it.
        handOvers = card.calls("Mv_Set_Buffer_Data").size() - handOvers;
        queries = card.calls("Mv_Get_Generating_Status").size() - queries;
        for (QMessageBox *box : openBoxes())
          box->accept();
        QTimer::singleShot(1000, &done, [&] {
          // The monitor's failure lasts: once its box was closed, a later
          // tick showed it again.
          boxesAfterClosing = openBoxes().size();
          // Stop comes before the closer: with the monitor still ticking, its lasting failure
          // would keep bringing up new boxes.
          click(window.get(), "StopContinual");
          closer.start();
          // Quitting the outer loop takes effect only after the boxes' nested loops have returned,
          // so the closer gets half a second to end them first.
          QTimer::singleShot(500, &done, &QEventLoop::quit);
        });
      });
    });
    done.exec();
    closer.stop();

    // Both boxes stayed open for that second, and in it came about ten
    // ticks of ten hand-overs and five queries; half of that leaves room
    // for a loaded machine.
    QCOMPARE(boxesOpen, 2);
    QVERIFY2(handOvers >= 50, qPrintable(QString::number(handOvers)));
    QVERIFY2(queries >= 2, qPrintable(QString::number(queries)));
    // Only the monitor's box returns: the refill had a single failing call, number 12, and
    // succeeds from then on.
    QCOMPARE(boxesAfterClosing, 1);
    QCOMPARE(openBoxes().size(), 0);
    window->close();
  }

  void averageText_data() {
    QTest::addColumn<std::vector<uint32_t>>("samples");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    const QLocale point = QLocale::c();
    const QLocale comma(QLocale::Czech, QLocale::CzechRepublic);
    // One 1 among 102400 samples has the mean 1 / 102400 = 9.765625E-6, small enough to be shown
    // with an exponent.
    std::vector<uint32_t> singleOne(kBlockLength, 0);
    singleOne[4711] = 1;
    // 7 / 3 is shown with 15 significant digits; the last digit depends on that precision.
    QTest::newRow("1 2 4") << std::vector<uint32_t>{1, 2, 4} << point
                           << "2.33333333333333";
    QTest::newRow("1 2 4, comma")
        << std::vector<uint32_t>{1, 2, 4} << comma << "2,33333333333333";
    QTest::newRow("2047 2048")
        << std::vector<uint32_t>{2047, 2048} << point << "2047.5";
    QTest::newRow("2047 2048, comma")
        << std::vector<uint32_t>{2047, 2048} << comma << "2047,5";
    QTest::newRow("equal") << std::vector<uint32_t>(1000, 4093) << comma
                           << "4093";
    QTest::newRow("single one") << singleOne << point << "9.765625E-6";
    QTest::newRow("single one, comma") << singleOne << comma << "9,765625E-6";
    // The sum of the two values does not fit 32 bits, and read as signed numbers they would
    // average -1.
    QTest::newRow("unsigned") << std::vector<uint32_t>{4294967295u, 4294967295u}
                              << point << "4294967295";
  }

  void averageText() {
    QFETCH(std::vector<uint32_t>, samples);
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // The locale changes after the window has opened, so the text has to follow the default in
    // force when the block is shown.
    QLocale::setDefault(locale);

    deliver(samples);
    // The text appears only when the event loop runs, so this check processes events until it
    // matches or times out.
    QTRY_COMPARE(fieldText(window.get(), "ChannelOutput"), text);
    window->close();
  }

  // A block from the card's thread reaches the field only through the
  // window's thread.
  void blockFromTheCardsThreadIsShownOnTheWindowsThread() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    auto *field = control<QLineEdit>(window.get(), "ChannelOutput");
    QThread *windowThread = QThread::currentThread();
    QList<bool> onWindowThread;
    connect(field, &QLineEdit::textChanged, window.get(), [&] {
      onWindowThread << (QThread::currentThread() == windowThread);
    });

    std::thread cardThread([] { deliver({1, 2, 4}); });
    cardThread.join();
    // The callback has returned, but no event has been processed since, so the field must still
    // hold its initial text. A callback that wrote to the field directly would fail here.
    QCOMPARE(field->text(), QStringLiteral("0"));
    QTRY_COMPARE(field->text(), QStringLiteral("2.33333333333333"));
    QCOMPARE(onWindowThread, QList<bool>{true});
    window->close();
  }

  void emptyBlockKeepsTheText() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    deliver({2047, 2048});
    QTRY_COMPARE(fieldText(window.get(), "ChannelOutput"),
                 QStringLiteral("2047.5"));

    // No samples may come with a valid pointer or with a null one. Neither case has a mean, since
    // the count it would be divided by is 0.
    const uint32_t none[1] = {0};
    AcquisitionDataCallback(0, 0, none, 0);
    AcquisitionDataCallback(0, 0, nullptr, 0);
    // Handles anything the callbacks may have posted; without this the unchanged text would prove
    // nothing.
    QCoreApplication::processEvents();
    QCOMPARE(fieldText(window.get(), "ChannelOutput"),
             QStringLiteral("2047.5"));
    window->close();
  }

  void blocksDuringOrAfterClosingTouchNothing() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    deliver({5}); // on its way when the window closes
    window->close();
    deliver({7});
    // Handles the block posted before closing as well as any posted after it, and neither may
    // change the initial "0".
    QCoreApplication::processEvents();
    QCOMPARE(fieldText(window.get(), "ChannelOutput"), QStringLiteral("0"));

    window.reset();
    QCOMPARE(Example, nullptr);
    // With the window gone, Example is null, and the callback has to return without touching it.
    deliver({9});
    QCoreApplication::processEvents();
  }

  // The count of samples taken runs far past 2^31 without disturbing where
  // the next hand-over begins.
  void handOversStayRightPastTwoToThe31() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptContinual(card, kBlockLength, kBlockLength);
    auto window = openWindow();
    start(window.get(), false, true);
    const uint64_t before = window->outputPosition();

    // Static because a lambda without captures is needed for the table's plain function pointer,
    // and it can still reach a static.
    static std::vector<uint32_t> starts;
    starts.clear();
    // The replacement takes the place of the card's operation entirely, so the many hand-overs
    // below neither reach the card nor fill its journal.
    DriverEntryTable.Mv_Set_Buffer_Data.address =
        [](int32_t, const uint32_t *samples, uint32_t,
           uint32_t *accepted) -> int32_t {
      starts.push_back(uint32_t(samples - Example->outputBuffer()));
      *accepted = 100003;
      return 0;
    };
    // 44000 * 100003 is 4400132000, which passes 2^32 as well as 2^31. Since 2^32 leaves a
    // remainder of 4096 when divided by 102400, a position that wrapped at 32 bits would begin
    // 4096 samples off.
    const int refills = 4400; // 44000 hand-overs, 4.4e9 samples
    for (int i = 0; i < refills; ++i)
      window->RefillOutputBuffer();

    QCOMPARE(starts.size(), size_t(refills * 10));
    for (size_t pass = 0; pass < starts.size(); ++pass) {
      // Computed in 64 bits from the position before the loop, independently of the window's own
      // count.
      const uint64_t position = before + pass * 100003;
      if (starts[pass] != position % kBlockLength)
        QFAIL(qPrintable(QStringLiteral("pass %1 starts at %2")
                             .arg(pass)
                             .arg(starts[pass])));
    }
    QCOMPARE(window->outputPosition(),
             before + uint64_t(refills) * 10 * 100003);
    QCOMPARE(boxes.count(), size_t(0));
    window->close();
  }
};

QTEST_MAIN(ContinuousTest)
#include "tst_gendemo_continuous.moc"
