// Fault sweep of gendemo: each library call of every handler that calls the
// library (the creation, the three repeated-mode buttons, continuous Start
// and Stop for each check-box combination, the three timers and closing)
// fails in turn on the simulated card in virtual time. The checks are the
// handlers' failure rules: one message per failure; the first failure ends
// a handler and keeps its state and buttons, except that continuous Start
// goes on after a failed refill and Stop runs all its steps.
#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <map>

#include "Application.h"
#include "CloseUnderLoad.h"
#include "FaultSweepFixture.h"
#include "GendemoTest.h"

using faultsweep::isFaultBox;

namespace {

const QString kMarker = QStringLiteral("marker");

// The buttons each state enables, in the order of kOperationButtons.
QStringList buttonsOf(int state) {
  static const std::map<int, QStringList> buttons{
      {0, {"ConfigureCircleGenerate", "GenerateMeasureContinual"}},
      {1,
       {"ConfigureCircleGenerate", "StartCircleGenerate",
        "StopCircleGenerate"}},
      {2, {"StopCircleGenerate"}},
      {4, {"StopContinual"}},
      {8, {"StopContinual"}},
      {12, {"StopContinual"}}};
  return buttons.at(state);
}

QStringList activeTimers(QWidget *window) {
  QStringList names;
  for (const char *name :
       {"TimerGenerateData", "OutputScanTimer", "InputScanTimer"}) {
    if (timer(window, name)->isActive())
      names << QString::fromLatin1(name);
  }
  return names;
}

// Continuous scenarios name the combination: "in", "out" or "both".
bool measures(const QString &scenario) {
  return scenario.endsWith(QLatin1String(" in")) ||
         scenario.endsWith(QLatin1String(" both"));
}
bool generates(const QString &scenario) {
  return scenario.endsWith(QLatin1String(" out")) ||
         scenario.endsWith(QLatin1String(" both"));
}

// The state continuous Start has reached after the calls before the
// failing one, and whether the failing call is a refill hand-over (which
// Start survives).
struct StartProgress {
  int state = 0;
  bool inRefill = false;
};

StartProgress progressBefore(const QStringList &baseline, int k) {
  StartProgress progress;
  for (int i = 0; i < k; ++i) {
    const std::string op = SweptCall::fromText(baseline[i]).operation;
    if (i == k - 1) {
      progress.inRefill = op == "Mv_Set_Buffer_Data" && progress.state >= 4 &&
                          baseline[i] != QLatin1String("Mv_Set_Buffer_Data#1");
      break;
    }
    if (op == "Mv_Config_Timing_Acquisition")
      progress.state = 8;
    else if (op == "Mv_Start_Generating")
      progress.state = 4;
    else if (op == "Mv_Start_Buffer_Data_Request_Sync")
      progress.state = 12;
  }
  return progress;
}

} // namespace

class GendemoFaults : public QObject, FaultSweepFixture<TExample> {
  Q_OBJECT

  std::unique_ptr<VirtualSleep> sleep;
  int cases = 0;
  int closingCases = 0;

  void makeExtras() override { sleep = std::make_unique<VirtualSleep>(); }
  void releaseExtras() override { sleep.reset(); }

  void startContinual(const QString &scenario) {
    control<QCheckBox>(window.get(), "ChMeasure_wanted")
        ->setChecked(measures(scenario));
    control<QCheckBox>(window.get(), "ChGenerate_wanted")
        ->setChecked(generates(scenario));
    click(window.get(), "GenerateMeasureContinual");
  }

  void prepare(const QString &scenario) override {
    if (scenario == QLatin1String("FormCreate"))
      return;
    window = openWindow();
    if (scenario.endsWith(QLatin1String("@1")))
      click(window.get(), "ConfigureCircleGenerate");
    if (scenario.endsWith(QLatin1String("@2"))) {
      click(window.get(), "ConfigureCircleGenerate");
      click(window.get(), "StartCircleGenerate");
    }
    if (!scenario.startsWith(QLatin1String("GenerateMeasureContinual")) &&
        (measures(scenario) || generates(scenario)))
      startContinual(scenario);
    // A refill falls due when the card has played part of its memory.
    if (scenario.startsWith(QLatin1String("TimerGenerateDataTimer")))
      card->advanceMs(timer(window.get(), "TimerGenerateData")->interval());
    control<QLineEdit>(window.get(), "OutputBufferText")->setText(kMarker);
    control<QLineEdit>(window.get(), "InputBufferText")->setText(kMarker);
    card->clearJournal();
    boxes->clear();
  }

  void act(const QString &scenario) override {
    const QString handler = scenario.section(QRegularExpression("[ @]"), 0, 0);
    if (handler == QLatin1String("FormCreate"))
      window = openWindow();
    else if (handler == QLatin1String("ConfigureCircleGenerateClick"))
      click(window.get(), "ConfigureCircleGenerate");
    else if (handler == QLatin1String("StartCircleGenerateClick"))
      click(window.get(), "StartCircleGenerate");
    else if (handler == QLatin1String("StopCircleGenerateClick"))
      click(window.get(), "StopCircleGenerate");
    else if (handler == QLatin1String("GenerateMeasureContinualClick"))
      startContinual(scenario);
    else if (handler == QLatin1String("StopContinualClick"))
      click(window.get(), "StopContinual");
    else if (handler == QLatin1String("TimerGenerateDataTimer"))
      window->TimerGenerateDataTimer();
    else if (handler == QLatin1String("OutputScanTimerTimer"))
      window->OutputScanTimerTimer();
    else if (handler == QLatin1String("InputScanTimerTimer"))
      window->InputScanTimerTimer();
    else if (handler == QLatin1String("FormClose"))
      window->close();
  }

  void verifyState(int state) {
    QCOMPARE(window->controlState(), state);
    QCOMPARE(enabledButtons(window.get()), buttonsOf(state));
  }

  void verifyContinuousStart(const QStringList &baseline, int k) {
    const StartProgress progress = progressBefore(baseline, k);
    QStringList timers;
    if (progress.inRefill)
      timers << "TimerGenerateData"
             << "OutputScanTimer";
    if (progress.state == 12)
      timers << "InputScanTimer";
    timers.sort();
    QStringList active = activeTimers(window.get());
    active.sort();
    QCOMPARE(active, timers);
    verifyState(progress.state);
  }

  // A failed pass ends the refill; the samples taken before it count.
  void verifyRefill(const SweptCall &failing, uint64_t positionBefore) {
    uint64_t taken = 0;
    for (const mvsim::JournalEntry &entry : card->calls("Mv_Set_Buffer_Data")) {
      if (entry.result == 0)
        taken += std::stoull(entry.out("outAccepted"));
    }
    QCOMPARE(card->calls("Mv_Set_Buffer_Data").size(),
             size_t(failing.occurrence));
    QCOMPARE(window->outputPosition(), positionBefore + taken);
    QVERIFY(timer(window.get(), "TimerGenerateData")->isActive());
  }

  // One row for each call of each handler. The sweep that closes the window
  // while the error box is open leaves out the creation (no window yet)
  // and the input monitor (no box).
  void addSweep(bool everyHandler) {
    faultsweep::addColumns();
    for (const char *scenario :
         {"FormCreate", "ConfigureCircleGenerateClick@0",
          "ConfigureCircleGenerateClick@1", "StartCircleGenerateClick@1",
          "StopCircleGenerateClick@1", "StopCircleGenerateClick@2",
          "GenerateMeasureContinualClick in",
          "GenerateMeasureContinualClick out",
          "GenerateMeasureContinualClick both", "StopContinualClick in",
          "StopContinualClick out", "StopContinualClick both",
          "TimerGenerateDataTimer out", "TimerGenerateDataTimer both",
          "OutputScanTimerTimer out", "InputScanTimerTimer in",
          "FormClose idle", "FormClose@2", "FormClose both"}) {
      const QByteArray name(scenario);
      if (everyHandler ||
          (name != "FormCreate" && !name.startsWith("InputScanTimerTimer")))
        faultsweep::addRows(QString::fromLatin1(scenario),
                            baseline(QString::fromLatin1(scenario)));
    }
  }

private slots:
  void cleanup() { checkNoWindowLeft(); }

  void cleanupTestCase() {
    qInfo("gendemo fault sweep: %d (handler, k) cases, %d of them again "
          "closing the window while the error box is open",
          cases, closingCases);
  }

  void everyCallFails_data() { addSweep(true); }

  void everyCallFails() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, baseline);
    QFETCH(int, k);
    ++cases;
    prepareFresh(scenario);
    const int stateBefore = window ? window->controlState() : 0;
    const uint64_t positionBefore = window ? window->outputPosition() : 0;
    const SweptCall failing = failAndAct(scenario, baseline, k);

    QCOMPARE(faultsweep::resultOf(card->journal(), failing),
             std::optional<int32_t>(MV_ERR_SIMULATED_FAULT));
    const bool goesOn = scenario.startsWith(QLatin1String("StopContinual"));
    QCOMPARE(faultsweep::callTexts(card->journal()),
             goesOn ? baseline : baseline.mid(0, k));

    // The input monitor shows a failed query nowhere; every other failure
    // is the library's box, without owner, once.
    if (scenario.startsWith(QLatin1String("InputScanTimerTimer"))) {
      QCOMPARE(boxes->count(), size_t(0));
      QCOMPARE(fieldText(window.get(), "InputBufferText"), kMarker);
      return;
    }
    QVERIFY(!boxes->messages().empty());
    QVERIFY(isFaultBox(boxes->messages().back()));
    QCOMPARE(boxes->messages().back().owner, nullptr);
    if (scenario == QLatin1String("FormCreate")) {
      QCOMPARE(boxes->count(), size_t(2));
      QCOMPARE(boxes->messages()[0].caption, QStringLiteral("Chyba"));
      QVERIFY(platform::terminateRequested());
      QCOMPARE(window->controlState(), 0);
      return;
    }
    QCOMPARE(boxes->count(), size_t(1));

    if (scenario.startsWith(QLatin1String("GenerateMeasureContinual"))) {
      verifyContinuousStart(baseline, k);
    } else if (goesOn) {
      verifyState(0);
      QVERIFY(activeTimers(window.get()).isEmpty());
    } else if (scenario.startsWith(QLatin1String("TimerGenerateData"))) {
      verifyRefill(failing, positionBefore);
      verifyState(stateBefore);
    } else if (scenario.startsWith(QLatin1String("OutputScan"))) {
      QCOMPARE(fieldText(window.get(), "OutputBufferText"), kMarker);
      QVERIFY(timer(window.get(), "OutputScanTimer")->isActive());
    } else if (scenario.startsWith(QLatin1String("FormClose"))) {
      // The device may still use the buffer: it is kept.
      QVERIFY(!window->isVisible());
      QCOMPARE(window->outputBuffer() != nullptr,
               scenario == QLatin1String("FormClose both"));
    } else {
      verifyState(stateBefore);
    }
  }

  // The error boxes have no owner, so the user can close the window while
  // one is open. The handler that showed it goes on afterwards: it must
  // not call the closed device or the released library.
  void closingWhileTheErrorBoxIsOpen_data() { addSweep(false); }

  void closingWhileTheErrorBoxIsOpen() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, baseline);
    QFETCH(int, k);
    ++closingCases;
    prepareFresh(scenario);
    const int32_t handle = DriverHandle;
    boxes->setWhileOpen([this](const platform::MessageRequest &) {
      if (window->isVisible())
        window->close();
    });
    failAndAct(scenario, baseline, k);
    QCoreApplication::processEvents();

    QVERIFY(!window->isVisible());
    // A Start whose refill box was open goes on, but starts no timer on the
    // closed window; and a tick that still comes finds nothing to do.
    QVERIFY(activeTimers(window.get()).isEmpty());
    const size_t shown = boxes->count();
    window->TimerGenerateDataTimer();
    window->OutputScanTimerTimer();
    window->InputScanTimerTimer();
    QCOMPARE(boxes->count(), shown);
    QCOMPARE(card->calls("Mv_Close_Driver").size(), size_t(1));
    if (card->calls("Mv_Close_Driver")[0].result == 0)
      QCOMPARE(CloseUnderLoad::callsAfterClose(card->journal(), handle),
               QStringList());
  }
};

QTEST_MAIN(GendemoFaults)
#include "tst_faults_gendemo.moc"
