// The counter bank reader: start-up, readings, zeroing and closing, checked
// on the journal of driver calls, the message boxes and the grid.
#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <memory>

#include "Application.h"
#include "Controls.h"
#include "FaultSweep.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"
#include "morvik_vez01.h"

namespace {

// The data tables below write out their counts for 24 counters (for instance 24 starts before the
// save), so they hold only while this is 24.
constexpr int kRows = TExample::kCounterCount;

using faultsweep::libraryMessage;

} // namespace

// Each test scripts the card, opens the form, presses its buttons and compares three records: the
// driver calls in the journal, the recorded message boxes and the texts of the grid. The form's
// constructor already talks to the driver, so faults and configurations must be in place before
// openWindow(), while values for later readings may be scripted after it. Functions ending in
// _data supply rows to the test of the same name, and init() and cleanup() give each row its own
// card and recorder.
class CounterDemoTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<MessageRecorder> boxes;
  // Declared last, so that it is destroyed before the recorder and the card, the same order as in
  // cleanup().
  std::unique_ptr<TExample> window;

  TExample *openWindow() {
    window = std::make_unique<TExample>();
    return window.get();
  }

  // A row without an item and a row with an empty text both come back as an empty string.
  QStringList grid() const {
    auto *table = control<QTableWidget>(window.get(), "StringGrid1");
    QStringList texts;
    for (int row = 0; row < kRows; ++row) {
      QTableWidgetItem *cell = table->item(row, 0);
      texts << (cell ? cell->text() : QString());
    }
    return texts;
  }

  // The operations of the journal, leaving out the error-text queries of
  // the error boxes.
  QStringList deviceCalls() const {
    QStringList names = card->operations();
    names.removeAll(QStringLiteral("Mv_Get_ErrorMessage"));
    return names;
  }

  // Makes the next reading return base + counter for every counter.
  void scriptReading(uint32_t base) {
    // Calls are numbered from 1 and counters from 0: scriptReading(100) makes call 1 return 100
    // for counter 0 and call 24 return 123 for counter 23.
    for (uint32_t i = 1; i <= kRows; ++i)
      card->override("Mv_Get_Counter", i, "outValue", base + i - 1);
  }

  // The grid texts a reading from scriptReading(base) shows.
  static QStringList readingTexts(uint32_t base) {
    QStringList texts;
    for (uint32_t i = 0; i < kRows; ++i)
      texts << QString::number(base + i);
    return texts;
  }

  // A failed comparison returns from this helper only, and the calling test goes on with its next
  // line. The count is checked first, which keeps the access to the first message within range.
  void verifyOneErrorBox(int32_t code) {
    QCOMPARE(boxes->count(), size_t(1));
    const platform::MessageRequest &box = boxes->messages()[0];
    const auto [caption, text] = libraryMessage(code);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QVERIFY(box.hasErrorIcon());
    QCOMPARE(box.owner, window.get());
  }

private slots:
  // The window is left to each test, since its start-up calls run on construction and some tests
  // need a fault or another card before that.
  void init() {
    card = std::make_unique<ScriptedCard>();
    boxes = std::make_unique<MessageRecorder>();
  }

  void cleanup() {
    // A test may have destroyed its window already. Otherwise it is closed and destroyed while the
    // card and the recorder still exist to take its calls and boxes.
    if (window)
      window->close();
    window.reset();
    boxes.reset();
    card.reset();
    // The request outlives the window that made it, so it would still be set for the next test
    // after a failed open.
    platform::clearTerminateRequest();
    QVERIFY(visibleTopLevels().isEmpty());
  }

  void startUpStartsEveryCounterThenSaves() {
    openWindow();
    QStringList expected{QStringLiteral("Mv_Init_Driver")};
    for (int i = 0; i < kRows; ++i)
      expected << QStringLiteral("Mv_Start_Counter");
    expected << QStringLiteral("Mv_Save_StartStop_Counter");
    QCOMPARE(deviceCalls(), expected);
    const auto starts = card->calls("Mv_Start_Counter");
    for (int i = 0; i < kRows; ++i) {
      QCOMPARE(starts[i].arg("counter"), std::to_string(i));
      QCOMPARE(starts[i].arg("h"), std::to_string(DriverHandle));
    }
    QCOMPARE(boxes->count(), size_t(0));
    QVERIFY(DriverOpened);
    // Joining all rows tests them at once: the result is empty only when every cell is, so
    // start-up has shown no values.
    QVERIFY(grid().join(QString()).isEmpty());

    card->clearJournal();
    window->close();
    QCOMPARE(deviceCalls(), QStringList{QStringLiteral("Mv_Close_Driver")});
    QVERIFY(!DriverOpened);
  }

  void startUpStopsAtTheFirstFailure_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("startsTried");
    QTest::addColumn<bool>("saveTried");
    // The call number is one more than the counter: counter 7 fails on the 8th call, and those 8
    // calls are all the starts tried. A failing save comes after all 24.
    QTest::newRow("counter 0") << "Mv_Start_Counter" << 1 << 1 << false;
    QTest::newRow("counter 7") << "Mv_Start_Counter" << 8 << 8 << false;
    QTest::newRow("counter 23") << "Mv_Start_Counter" << 24 << 24 << false;
    QTest::newRow("save") << "Mv_Save_StartStop_Counter" << 1 << 24 << true;
  }

  void startUpStopsAtTheFirstFailure() {
    QFETCH(QString, operation);
    QFETCH(int, call);
    QFETCH(int, startsTried);
    QFETCH(bool, saveTried);
    // This has to precede openWindow(), which runs the whole start-up before it returns.
    card->fail(operation.toStdString(), call, MV_ERR_SIMULATED_FAULT);
    openWindow();

    const auto starts = card->calls("Mv_Start_Counter");
    QCOMPARE(int(starts.size()), startsTried);
    // Counters start in ascending order, so the last one tried is the one that failed, or counter
    // 23 when the save fails.
    QCOMPARE(starts.back().arg("counter"), std::to_string(startsTried - 1));
    QCOMPARE(card->calls("Mv_Save_StartStop_Counter").size(),
             size_t(saveTried ? 1 : 0));
    verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
    // The window stays usable and closing still closes the device.
    QVERIFY(DriverOpened);
    // Unlike a failed open, a failed start or save does not end the application.
    QVERIFY(!platform::terminateRequested());
    window->close();
    QCOMPARE(card->calls("Mv_Close_Driver").size(), size_t(1));
    QCOMPARE(card->calls("Mv_Close_Driver")[0].result, 0);
  }

  void failedOpenReportsAndEndsTheApplication() {
    card.reset(); // the old card's reset must not undo the new configuration
    // Without the built-in devices there is no EXAM_COUNTER to open, so the very first driver call
    // fails.
    card = std::make_unique<ScriptedCard>("[card]\nbuiltin_devices = 0\n");
    QVERIFY(card->configError().empty());
    openWindow();

    QCOMPARE(deviceCalls(), QStringList{QStringLiteral("Mv_Init_Driver")});
    const int32_t code = card->calls("Mv_Init_Driver")[0].result;
    QVERIFY(code != 0);
    // Two boxes are expected in a fixed order, the form's own text and then the library's message
    // for the code, so verifyOneErrorBox() does not fit here.
    QCOMPARE(boxes->count(), size_t(2));
    const platform::MessageRequest &fixed = boxes->messages()[0];
    QCOMPARE(fixed.caption, QStringLiteral("Chyba!"));
    QCOMPARE(fixed.text,
             QStringLiteral("Nenalezeno žádné aktivní zařízení s názvem "
                            "EXAM_COUNTER, použijte administrační program "
                            "[admin.exe]."));
    QVERIFY(fixed.hasErrorIcon());
    QCOMPARE(fixed.owner, window.get());
    const auto [caption, text] = libraryMessage(code);
    QCOMPARE(boxes->messages()[1].caption, caption);
    QCOMPARE(boxes->messages()[1].text, text);
    QVERIFY(platform::terminateRequested());
    QVERIFY(!DriverOpened);

    card->clearJournal();
    window->close();
    // No device was opened, so closing must not call the driver at all. The raw journal is used
    // because deviceCalls() would hide error-text queries.
    QVERIFY(card->journal().empty());
  }

  // The grid's cells cannot be edited: Tab leaves the grid, whichever row
  // is current, for the buttons after it, as it leaves any other control.
  void tabLeavesTheGrid() {
    openWindow();
    window->show();
    window->activateWindow();
    // Key presses go to the focus widget, and the application has one only while a window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *table = control<QTableWidget>(window.get(), "StringGrid1");
    for (int row : {0, 5, kRows - 1}) {
      table->setFocus(Qt::TabFocusReason);
      table->setCurrentCell(row, 0);
      QCOMPARE(QApplication::focusWidget(), table);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(),
               QStringLiteral("GetValues"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(),
               QStringLiteral("SetZero"));
      // Two steps back, over GetValues to the grid, show that the reverse order works too and
      // leave the focus ready for the next row.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
      QCOMPARE(QApplication::focusWidget(), table);
    }
    QCOMPARE(boxes->count(), size_t(0));
  }

  void readingShowsEveryCounterUnsigned() {
    openWindow();
    card->clearJournal();
    // Both values exceed 2147483647, the largest signed 32-bit number, and would appear negative
    // if the form treated the count as signed.
    card->override("Mv_Get_Counter", 1, "outValue", 4294967295);
    card->override("Mv_Get_Counter", 2, "outValue", 2147483648);
    click(window.get(), "GetValues");

    const auto calls = card->journal();
    // One load, then one fetch per counter, and nothing else: the whole journal is counted here.
    QCOMPARE(int(calls.size()), 1 + kRows);
    QCOMPARE(calls[0].operation, std::string("Mv_Load_Counter"));
    QCOMPARE(calls[0].arg("mode"), std::string("0"));
    const QStringList texts = grid();
    for (int i = 0; i < kRows; ++i) {
      const mvsim::JournalEntry &get = calls[1 + i];
      QCOMPARE(get.operation, std::string("Mv_Get_Counter"));
      QCOMPARE(get.arg("counter"), std::to_string(i));
      QCOMPARE(get.arg("latched"), std::string("1"));
      QCOMPARE(get.arg("reserved"), std::string("0"));
      // Rows without a scripted value are compared with what the driver returned for that counter,
      // so no rates need to be known.
      QCOMPARE(texts[i], QString::fromStdString(get.out("outValue")));
    }
    QCOMPARE(texts[0], QStringLiteral("4294967295"));
    QCOMPARE(texts[1], QStringLiteral("2147483648"));
    QCOMPARE(boxes->count(), size_t(0));
  }

  // A failed fetch keeps the rows from there on; a failed load keeps all.
  void readingStopsAtTheFirstFailure_data() {
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("rowsWritten");
    // A fetch that fails writes no row, so rowsWritten is one less than the failing call: the 6th
    // fetch leaves 5 new rows.
    QTest::newRow("load") << true << "Mv_Load_Counter" << 1 << 0;
    QTest::newRow("1st fetch") << true << "Mv_Get_Counter" << 1 << 0;
    QTest::newRow("6th fetch") << true << "Mv_Get_Counter" << 6 << 5;
    QTest::newRow("24th fetch") << true << "Mv_Get_Counter" << 24 << 23;
    QTest::newRow("6th fetch, grid empty")
        << false << "Mv_Get_Counter" << 6 << 5;
  }

  void readingStopsAtTheFirstFailure() {
    QFETCH(bool, readFirst);
    QFETCH(QString, operation);
    QFETCH(int, call);
    QFETCH(int, rowsWritten);
    openWindow();
    QStringList before(kRows, QString());
    if (readFirst) {
      scriptReading(100);
      click(window.get(), "GetValues");
      before = readingTexts(100);
      QCOMPARE(grid(), before);
    }
    card->clearJournal();
    // The second base differs from the first, so each row tells which reading wrote it. With the
    // 6th fetch failing, rows 0 to 4 show 200 to 204 and rows 5 to 23 keep 105 to 123.
    scriptReading(200);
    card->fail(operation.toStdString(), call);
    click(window.get(), "GetValues");

    QStringList expected = readingTexts(200).mid(0, rowsWritten);
    expected += before.mid(rowsWritten);
    QCOMPARE(grid(), expected);
    // The failing fetch is itself in the journal, hence 6 calls for 5 rows; after a failed load no
    // fetch is tried.
    QCOMPARE(int(card->calls("Mv_Get_Counter").size()),
             operation == QLatin1String("Mv_Load_Counter") ? 0 : call);
    verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
  }

  void zeroingSetsEveryCounterAndLeavesTheGrid_data() {
    QTest::addColumn<int>("failingCall");
    // 0 means that no call fails, as calls are numbered from 1.
    QTest::newRow("all succeed") << 0;
    QTest::newRow("counter 0 fails") << 1;
    QTest::newRow("counter 7 fails") << 8;
    QTest::newRow("counter 23 fails") << 24;
  }

  void zeroingSetsEveryCounterAndLeavesTheGrid() {
    QFETCH(int, failingCall);
    openWindow();
    scriptReading(100);
    click(window.get(), "GetValues");
    card->clearJournal();
    if (failingCall)
      card->fail("Mv_Set_Counter", failingCall);
    click(window.get(), "SetZero");

    const auto sets = card->calls("Mv_Set_Counter");
    QCOMPARE(int(sets.size()), failingCall ? failingCall : kRows);
    for (size_t i = 0; i < sets.size(); ++i) {
      QCOMPARE(sets[i].arg("counter"), std::to_string(i));
      QCOMPARE(sets[i].arg("value"), std::string("0"));
      QCOMPARE(sets[i].arg("mode"), std::string("1"));
    }
    // Zeroing makes no other driver call, in particular no new reading, which is why the grid
    // still shows 100 to 123.
    QCOMPARE(deviceCalls().size(), qsizetype(sets.size()));
    QCOMPARE(grid(), readingTexts(100));
    if (failingCall)
      verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
    else
      QCOMPARE(boxes->count(), size_t(0));
  }

  void readingAfterZeroingShowsTheZeros() {
    openWindow();
    // The counters get time to count before they are zeroed. No card time is added between the two
    // clicks, so exactly 0 is expected.
    card->advanceMs(5000);
    click(window.get(), "SetZero");
    click(window.get(), "GetValues");
    QCOMPARE(grid(), QStringList(kRows, QStringLiteral("0")));
    QCOMPARE(boxes->count(), size_t(0));
  }

  // The real simulated counters: two readings some card seconds apart
  // differ by each counter's pulse rate times the time between them.
  void readingsAdvanceAtEachCountersRate_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QList<double>>("rates");
    QList<double> builtIn;
    for (int n = 0; n < kRows; ++n)
      builtIn << (n + 1) * 10.0;
    QTest::newRow("built-in rates") << QString() << builtIn;
    // One rate per counter, 24 in all, from a standing counter through fractions of a pulse per
    // second to a million.
    const QList<double> configured{
        0,    0.25, 1,    2.5,  7,     10,    33,  64,    100, 125.5, 250, 999,
        1000, 1024, 4096, 5000, 12345, 65536, 1e5, 2.5e5, 5e5, 7.5e5, 1e6, 1e6};
    QStringList items;
    // Ten significant digits keep 125.5 exact and write 1e6 as 1000000, without an exponent.
    for (double rate : configured)
      items << QString::number(rate, 'g', 10);
    QTest::newRow("configured rates")
        << QStringLiteral("[[device]]\nname = \"EXAM_COUNTER\"\n"
                          "type = \"MV-CT24\"\ncounter_rates = [%1]\n")
               .arg(items.join(QStringLiteral(", ")))
        << configured;
  }

  void readingsAdvanceAtEachCountersRate() {
    QFETCH(QString, config);
    QFETCH(QList<double>, rates);
    card.reset();
    card = std::make_unique<ScriptedCard>(config.toStdString());
    QVERIFY2(card->configError().empty(), card->configError().c_str());
    openWindow();
    card->advanceMs(2000);
    click(window.get(), "GetValues");
    const QStringList first = grid();
    card->advanceMs(4000);
    click(window.get(), "GetValues");
    const QStringList second = grid();

    QCOMPARE(boxes->count(), size_t(0));
    for (int n = 0; n < kRows; ++n) {
      const double advance = second[n].toDouble() - first[n].toDouble();
      // The readings are 4 card seconds apart. Each is a whole count, so their difference may miss
      // the exact product by a fraction: at 0.25 per second the advance must be 1, give or take
      // less than one.
      QVERIFY2(std::abs(advance - rates[n] * 4) < 1.0,
               qPrintable(QStringLiteral("counter %1: %2 to %3")
                              .arg(n)
                              .arg(first[n], second[n])));
    }
  }

  void failedCloseIsReportedAndTheDeviceCountsAsClosed() {
    openWindow();
    card->fail("Mv_Close_Driver", 1);
    window->close();
    verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
    QVERIFY(!DriverOpened);
    card->clearJournal();
    // After the failed close the destructor must not try again. This also leaves cleanup() without
    // a window.
    window.reset();
    QVERIFY(card->journal().empty());
  }
};

// Supplies main() with the application object that widgets need and runs the private slots. The
// include after it is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(CounterDemoTest)
#include "tst_counterdemo.moc"
