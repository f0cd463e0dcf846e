// Fault sweep of the counter bank reader: each library call of the start-up,
// of a reading, of the zeroing and of closing fails in turn. Every failure
// shows the library's message once and stops the handler there, keeping
// what was done before it.
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "Application.h"
#include "Controls.h"
#include "FaultSweepFixture.h"
#include "exmaple_counter_form.h"

using faultsweep::isFaultBox;

namespace {

constexpr int kRows = TExample::kCounterCount;

// Values the card holds before a handler runs, so that what the handler
// changed stands out.
uint32_t heldValue(int counter) { return 1000 + uint32_t(counter); }

QStringList readingTexts(uint32_t base) {
  QStringList texts;
  for (int i = 0; i < kRows; ++i)
    texts << QString::number(base + uint32_t(i));
  return texts;
}

} // namespace

class CounterDemoFaults : public QObject, FaultSweepFixture<TExample> {
  Q_OBJECT

  int cases = 0;

  QStringList grid() const {
    auto *table = control<QTableWidget>(window.get(), "StringGrid1");
    QStringList texts;
    for (int row = 0; row < kRows; ++row) {
      QTableWidgetItem *cell = table->item(row, 0);
      texts << (cell ? cell->text() : QString());
    }
    return texts;
  }

  // Makes the next reading deliver base + counter for every counter.
  void scriptReading(uint32_t base) {
    for (uint32_t i = 1; i <= kRows; ++i)
      card->override("Mv_Get_Counter", i, "outValue", base + i - 1);
  }

  void prepare(const QString &scenario) override {
    if (scenario == QLatin1String("FormCreate"))
      return;
    window = std::make_unique<TExample>();
    // A first reading fills the grid; the counters stand still at values
    // of their own.
    scriptReading(100);
    window->GetValuesClick();
    for (int c = 0; c < kRows; ++c) {
      mvsim::setCounterRate(DriverHandle, c, 0);
      mvsim::setCounterValue(DriverHandle, c, heldValue(c));
    }
    card->clearJournal();
    boxes->clear();
  }

  void act(const QString &scenario) override {
    if (scenario == QLatin1String("FormCreate")) {
      window = std::make_unique<TExample>();
    } else if (scenario == QLatin1String("GetValuesClick")) {
      scriptReading(200);
      click(window.get(), "GetValues");
    } else if (scenario == QLatin1String("SetZeroClick")) {
      click(window.get(), "SetZero");
    } else if (scenario == QLatin1String("FormClose")) {
      window->close();
    }
  }

  void verifyCreate(int k) {
    if (k == 1) {
      // The open failed: the fixed box, the library's box, the end.
      QCOMPARE(boxes->count(), size_t(2));
      QCOMPARE(boxes->messages()[0].caption, QStringLiteral("Chyba!"));
      QVERIFY(isFaultBox(boxes->messages()[1]));
      QVERIFY(platform::terminateRequested());
      QVERIFY(!DriverOpened);
      card->clearJournal();
      window->close();
      QVERIFY(card->journal().empty());
      return;
    }
    // A failed start or save: the window works, closing closes.
    QCOMPARE(boxes->count(), size_t(1));
    QVERIFY(!platform::terminateRequested());
    QVERIFY(DriverOpened);
    // The starts are committed by the save, which failed or never came.
    for (int c = 0; c < kRows; ++c)
      QVERIFY(!*mvsim::counterRunning(DriverHandle, c));
    card->clearJournal();
    window->close();
    QCOMPARE(faultsweep::callTexts(card->journal()),
             QStringList{"Mv_Close_Driver#1"});
  }

  // k = 1: the load; k > 1: the fetch of counter k - 2.
  void verifyReading(int k) {
    const int written = k - 2 > 0 ? k - 2 : 0;
    QCOMPARE(grid(), readingTexts(200).mid(0, written) +
                         readingTexts(100).mid(written));
  }

  // Call k set counter k - 1; the later ones keep their values.
  void verifyZeroing(int k) {
    for (int c = 0; c < kRows; ++c)
      QCOMPARE(*mvsim::counterValue(DriverHandle, c),
               c < k - 1 ? 0u : heldValue(c));
    QCOMPARE(grid(), readingTexts(100));
  }

private slots:
  void cleanup() { checkNoWindowLeft(); }

  void cleanupTestCase() {
    qInfo("counterdemo fault sweep: %d (handler, k) cases", cases);
  }

  void everyCallFails_data() {
    faultsweep::addColumns();
    for (const char *scenario :
         {"FormCreate", "GetValuesClick", "SetZeroClick", "FormClose"})
      faultsweep::addRows(QString::fromLatin1(scenario),
                          baseline(QString::fromLatin1(scenario)));
  }

  void everyCallFails() {
    QFETCH(QString, scenario);
    QFETCH(QStringList, baseline);
    QFETCH(int, k);
    ++cases;
    prepareFresh(scenario);
    const SweptCall failing = failAndAct(scenario, baseline, k);

    // The failing call was the handler's last, and its message was shown.
    QCOMPARE(faultsweep::callTexts(card->journal()), baseline.mid(0, k));
    QCOMPARE(faultsweep::resultOf(card->journal(), failing),
             std::optional<int32_t>(MV_ERR_SIMULATED_FAULT));
    QVERIFY(!boxes->messages().empty());
    QVERIFY(isFaultBox(boxes->messages().back()));
    for (const platform::MessageRequest &box : boxes->messages())
      QCOMPARE(box.owner, window.get());

    if (scenario == QLatin1String("FormCreate"))
      return verifyCreate(k);
    QCOMPARE(boxes->count(), size_t(1));
    if (scenario == QLatin1String("GetValuesClick"))
      verifyReading(k);
    else if (scenario == QLatin1String("SetZeroClick"))
      verifyZeroing(k);
    else if (scenario == QLatin1String("FormClose"))
      QVERIFY(!DriverOpened && !window->isVisible());
  }
};

QTEST_MAIN(CounterDemoFaults)
#include "tst_faults_counterdemo.moc"
