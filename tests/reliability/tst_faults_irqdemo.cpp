// Fault sweep of the counter interrupt demo: each library call of the
// start-up, of the Get and Set buttons of every column, of "Nastav", of
// closing and of the worker's wait fails in turn. The checks are the
// handlers' failure rules: the start-up closes an opened device and ends
// the application, ApplyIRQMask reports and lets its caller go on, a Set
// handler keeps the comparator choice it recorded before failing, and a
// failed wait is retried without a word.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "Application.h"
#include "Controls.h"
#include "FaultSweepFixture.h"
#include "InterruptClock.h"
#include "LogMemo.h"
#include "exmaple_counter_form.h"

using faultsweep::isFaultBox;

namespace {

const QString kMarker = QStringLiteral("marker");

// The worker's waits run beside every handler: they are not swept with the
// window's calls.
const QStringList kWindowCallsOnly{QStringLiteral("Mv_Get_ErrorMessage"),
                                   QStringLiteral("Mv_Wait_For_IRQ")};

// The position of ApplyIRQMask's call among the Set handler's calls, and of
// the calls that record each comparator's choice.
constexpr int kSetMaskCall = 11;
constexpr int kSetComparator0Call = 9;
constexpr int kSetComparator1Call = 10;

// The column of a scenario such as "Set2Click".
int columnOf(const QString &scenario) { return scenario.at(3).digitValue(); }

} // namespace

class IrqDemoFaults : public QObject, FaultSweepFixture<TExample> {
  Q_OBJECT

  int cases = 0;

  // The worker's wait in virtual time ends only as card time runs on.
  void closeWindow() override { InterruptClock::closeWhileRunning(*window); }

  QStringList memoLines() const {
    const QString text = control<LogMemo>(window.get(), "Memo1")->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }

  void setText(const char *name, const QString &text) {
    control<QLineEdit>(window.get(), name)->setText(text);
  }

  QString columnName(const char *pattern, int n) {
    return QString::fromLatin1(pattern).arg(n);
  }

  void prepare(const QString &scenario) override {
    if (scenario == QLatin1String("FormCreate"))
      return;
    window = std::make_unique<TExample>();
    for (int n = 0; n < TExample::kCounterColumns; ++n) {
      setText(qPrintable(columnName("CNT%1_GetReg", n)), kMarker);
      setText(qPrintable(columnName("CNT%1_SetReg", n)), QStringLiteral("7"));
      setText(qPrintable(columnName("CMP0%1_SetReg", n)), QStringLiteral("5"));
      setText(qPrintable(columnName("CMP1%1_SetReg", n)), QStringLiteral("6"));
      setText(qPrintable(columnName("CNT%1_Range", n)), QStringLiteral("1000"));
      for (const char *box : {"CMP0%1_IRQAllow", "CMP1%1_IRQAllow"})
        control<QCheckBox>(window.get(), qPrintable(columnName(box, n)))
            ->setChecked(true);
    }
    // "Nastav" records choices that differ from the start-up's.
    control<QCheckBox>(window.get(), "IRQ_Allow")->setChecked(false);
    control<QCheckBox>(window.get(), "Timer_allow")->setChecked(true);
    card->clearJournal();
    boxes->clear();
  }

  void act(const QString &scenario) override {
    if (scenario == QLatin1String("FormCreate"))
      window = std::make_unique<TExample>();
    else if (scenario == QLatin1String("FormClose"))
      closeWindow();
    else if (scenario == QLatin1String("SetIRQClick"))
      click(window.get(), "SetIRQ");
    else
      click(window.get(), qPrintable(scenario.chopped(5)));
  }

  QStringList windowCalls() const {
    return faultsweep::callTexts(card->journal(), kWindowCallsOnly);
  }

  bool workerEverWaited() const {
    return !card->calls("Mv_Wait_For_IRQ").empty() ||
           mvsim::waitingCalls(DriverHandle).value_or(0) > 0;
  }

  // The mask that the next ApplyIRQMask sends, seen through a Get-free
  // handler that calls it: "Nastav".
  std::string nextMaskSent() {
    card->clearJournal();
    click(window.get(), "SetIRQ");
    const auto masks = card->calls("Mv_Config_Ability_Generate_IRQ");
    return masks.empty() ? std::string()
                         : masks[0].arg("enable") + " " + masks[0].arg("mask");
  }

  void verifyCreate(const QStringList &baseline, int k) {
    const bool opened = k > 1;
    const bool goesOn = k == baseline.size(); // the mask: reported only
    QStringList expected = baseline.mid(0, k);
    if (goesOn)
      expected = baseline;
    else if (opened)
      expected << QStringLiteral("Mv_Close_Driver#1");
    QCOMPARE(windowCalls(), expected);
    QCOMPARE(boxes->count(), size_t(opened ? 1 : 2));
    if (!opened)
      QCOMPARE(boxes->messages()[0].caption, QStringLiteral("Chyba!"));
    QCOMPARE(DriverOpened, goesOn);
    QCOMPARE(platform::terminateRequested(), !goesOn);
    QCOMPARE(control<QGroupBox>(window.get(), "GroupBox2")->isEnabled(),
             goesOn);
    QCOMPARE(control<QGroupBox>(window.get(), "GroupBox3")->isEnabled(),
             goesOn);
    if (goesOn)
      QTRY_VERIFY(workerEverWaited());
    else
      QVERIFY(!workerEverWaited());
  }

  // A Set handler that stops after recording a comparator's choice leaves
  // it for the next ApplyIRQMask.
  void verifySet(const QString &scenario, const QStringList &baseline, int k) {
    QCOMPARE(windowCalls(), k == kSetMaskCall ? baseline : baseline.mid(0, k));
    const int n = columnOf(scenario);
    const uint32_t recorded =
        k >= kSetComparator1Call ? 17 : (k == kSetComparator0Call ? 1 : 0);
    QCOMPARE(nextMaskSent(),
             "0 " + std::to_string(112 + (recorded << (8 + n))));
  }

private slots:
  void cleanup() { checkNoWindowLeft(); }

  void cleanupTestCase() {
    qInfo("irqdemo fault sweep: %d (handler, k) cases", cases);
  }

  void everyCallFails_data() {
    faultsweep::addColumns();
    for (const char *scenario :
         {"FormCreate", "Get0Click", "Get1Click", "Get2Click", "Set0Click",
          "Set1Click", "Set2Click", "SetIRQClick", "FormClose"})
      faultsweep::addRows(
          QString::fromLatin1(scenario),
          baseline(QString::fromLatin1(scenario), kWindowCallsOnly));
  }

  void everyCallFails() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, baseline);
    QFETCH(int, k);
    ++cases;
    prepareFresh(scenario);
    const SweptCall failing = failAndAct(scenario, baseline, k);

    QCOMPARE(faultsweep::resultOf(card->journal(), failing),
             std::optional<int32_t>(MV_ERR_SIMULATED_FAULT));
    QVERIFY(!boxes->messages().empty());
    QVERIFY(isFaultBox(boxes->messages().back()));
    for (const platform::MessageRequest &box : boxes->messages())
      QCOMPARE(box.owner, window.get());

    if (scenario == QLatin1String("FormCreate"))
      return verifyCreate(baseline, k);
    QCOMPARE(boxes->count(), size_t(1));
    if (scenario.startsWith(QLatin1String("Get"))) {
      QCOMPARE(windowCalls(), baseline.mid(0, k));
      const int n = columnOf(scenario);
      QCOMPARE(control<QLineEdit>(window.get(),
                                  qPrintable(columnName("CNT%1_GetReg", n)))
                   ->text(),
               kMarker);
    } else if (scenario.startsWith(QLatin1String("Set")) &&
               scenario != QLatin1String("SetIRQClick")) {
      verifySet(scenario, baseline, k);
    } else if (scenario == QLatin1String("SetIRQClick")) {
      // Mask or timer: both are tried, and the new choice is kept for the
      // next ApplyIRQMask.
      QCOMPARE(windowCalls(), baseline);
      card->clearJournal();
      click(window.get(), "Set0");
      QCOMPARE(card->calls("Mv_Config_Ability_Generate_IRQ")[0].arg("enable"),
               std::string("0"));
      QCOMPARE(card->calls("Mv_Config_Ability_Generate_IRQ")[0].arg("mask"),
               std::to_string(112 + (17 << 8)));
    } else if (scenario == QLatin1String("FormClose")) {
      QCOMPARE(windowCalls(), baseline);
      QVERIFY(!DriverOpened);
    }
  }

  // The worker's k-th wait after the rule fails: it is retried at once,
  // nothing is reported and no interrupt is lost.
  void failedWaitIsRetriedSilently_data() {
    QTest::addColumn<int>("k");
    for (int k = 1; k <= 4; ++k)
      QTest::addRow("wait k=%d", k) << k;
  }

  void failedWaitIsRetriedSilently() {
    QFETCH(int, k);
    ++cases;
    prepareFresh(QStringLiteral("worker"));
    QTRY_COMPARE(mvsim::waitingCalls(DriverHandle), std::optional<int>(1));
    card->fail("Mv_Wait_For_IRQ", uint32_t(k));
    for (uint32_t status : {0x10u, 0x120u, 0x2230u})
      QCOMPARE(mvsim::raiseInterrupt(DriverHandle, status), 0);
    QTRY_COMPARE(memoLines(),
                 (QStringList{"0|1|0|", "1|0|1|[0/0]", "2|1|1|[1/0][1/1]"}));
    // The k-th wait after the rule may be the one that blocks now; time
    // passing makes it return.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          mvsim::advanceMs(100);
          for (const auto &wait : card->calls("Mv_Wait_For_IRQ"))
            if (wait.result == MV_ERR_SIMULATED_FAULT)
              return true;
          return false;
        }(),
        5000);
    QCOMPARE(boxes->count(), size_t(0));
    QCOMPARE(memoLines().size(), 3);
  }
};

QTEST_MAIN(IrqDemoFaults)
#include "tst_faults_irqdemo.moc"
