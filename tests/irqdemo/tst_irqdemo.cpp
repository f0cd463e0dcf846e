// The counter interrupt demo: start-up, the counter columns, the interrupt
// mask and timer, the log and closing, checked on the journal of driver
// calls, the message boxes and the window's controls.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "Application.h"
#include "Controls.h"
#include "FaultSweep.h"
#include "IrqDemoMessages.h"
#include "LogMemo.h"
#include "MessageRecorder.h"
#include "NumberText.h"
#include "ScriptedCard.h"
#include "TWait_IRQ_thread.h"
#include "exmaple_counter_form.h"
#include "morvik_vez01.h"

using namespace std::chrono_literals;
using mvsim::JournalEntry;

namespace {

// A journal entry in a short form that sequences can be compared in:
// "SCP counter parameter value" for Mv_Set_Counter_Parameters and the
// operation's short name with its arguments for the others.
QString describe(const JournalEntry &e) {
  // The journal's arguments arrive as std::string, and this converts each to QString once for the
  // formats below. Text arguments keep the quotes the journal writes around them, which is why the
  // open is compared as Init "EXAM_COUNTER" with the quotes inside the expected string.
  auto a = [&e](const char *name) {
    return QString::fromStdString(e.arg(name));
  };
  const std::string &op = e.operation;
  if (op == "Mv_Set_Counter_Parameters")
    return QStringLiteral("SCP %1 %2 %3")
        .arg(a("counter"), a("parameter"), a("value"));
  if (op == "Mv_Start_Counter")
    return QStringLiteral("Start %1").arg(a("counter"));
  if (op == "Mv_Set_Counter")
    return QStringLiteral("Set %1 %2 %3")
        .arg(a("counter"), a("value"), a("mode"));
  if (op == "Mv_Config_Ability_Generate_IRQ")
    return QStringLiteral("Mask %1 %2").arg(a("enable"), a("mask"));
  if (op == "Mv_Config_IRQTimer")
    return QStringLiteral("Timer %1 %2").arg(a("frequency"), a("reserved"));
  if (op == "Mv_Load_Counter")
    return QStringLiteral("Load %1").arg(a("mode"));
  if (op == "Mv_Get_Counter")
    return QStringLiteral("Get %1 %2 %3")
        .arg(a("counter"), a("latched"), a("reserved"));
  if (op == "Mv_Init_Driver")
    return QStringLiteral("Init %1").arg(a("deviceName"));
  static const std::map<std::string, QString> plain{
      {"Mv_Save_StartStop_Counter", QStringLiteral("SaveStartStop")},
      {"Mv_Save_Counter_Parameters", QStringLiteral("SaveParameters")},
      {"Mv_Save_Counter", QStringLiteral("SaveCounter")},
      {"Mv_Close_Driver", QStringLiteral("Close")}};
  // An operation without a short form comes out under its full name instead of being dropped, so
  // an unexpected driver call still makes a sequence comparison fail and names the culprit.
  const auto found = plain.find(op);
  return found != plain.end() ? found->second : QString::fromStdString(op);
}

// The start-up's calls after the open, in order.
QStringList startUpCalls() {
  // The list has 18 entries: this one, five for each of the three counters and the two saves at
  // the end. The interrupt mask that follows a good start is left out, so tests that expect it
  // append "Mask 1 96" themselves.
  QStringList calls{QStringLiteral("SCP 0 12 1")};
  for (int c = 0; c < 3; ++c)
    calls << QStringLiteral("SCP %1 10 100000").arg(c)
          << QStringLiteral("SCP %1 11 9").arg(c)
          << QStringLiteral("Start %1").arg(c)
          << QStringLiteral("SCP %1 9 1").arg(c)
          << QStringLiteral("SCP %1 5 1").arg(c);
  calls << QStringLiteral("SaveStartStop") << QStringLiteral("SaveParameters");
  return calls;
}

// The Set handler's calls for counter n.
QStringList setCalls(int n, int modeWord, const QString &preset,
                     int comparator0, int comparator1, int range, int irq0,
                     int irq1, uint32_t mask) {
  // The 16 positions matter, because tests cut the list with mid() and pick entries by index: 0 is
  // the mode, 1 the range, 3 the preset, 5 and 6 the comparators, 10 the mask. The preset is
  // passed as text because a negative one is journalled as its unsigned pattern, which an int
  // could not express.
  return {QStringLiteral("SCP %1 11 %2").arg(n).arg(modeWord),
          QStringLiteral("SCP %1 10 %2").arg(n).arg(range),
          QStringLiteral("SaveParameters"),
          QStringLiteral("Set %1 %2 1").arg(n).arg(preset),
          QStringLiteral("SaveCounter"),
          QStringLiteral("SCP %1 1 %2").arg(n).arg(comparator0),
          QStringLiteral("SCP %1 2 %2").arg(n).arg(comparator1),
          QStringLiteral("SaveParameters"),
          QStringLiteral("SCP %1 3 %2").arg(n).arg(irq0),
          QStringLiteral("SCP %1 4 %2").arg(n).arg(irq1),
          QStringLiteral("Mask 1 %1").arg(mask),
          QStringLiteral("SCP %1 5 1").arg(n),
          QStringLiteral("SCP %1 6 1").arg(n),
          QStringLiteral("SaveParameters"),
          QStringLiteral("Start %1").arg(n),
          QStringLiteral("SaveStartStop")};
}

using faultsweep::libraryMessage;

} // namespace

// Fixture for the whole demo. Qt Test uses one object for all test functions and data rows and
// runs init() and cleanup() around each row, so the card, the recorder and the window are rebuilt
// every time. A test usually opens the window, clears the journal to drop the start-up's calls,
// works the controls and compares windowCalls() with an expected list.
class IrqDemoTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<MessageRecorder> boxes;
  std::unique_ptr<TExample> window;

  // Opening is left to the test rather than done in init(), because the constructor already talks
  // to the driver: faults and a replaced card have to be in place before this call.
  TExample *openWindow() {
    window = std::make_unique<TExample>();
    return window.get();
  }

  // The window thread's calls: the worker's waits and the error boxes'
  // text queries left out.
  QStringList windowCalls() const {
    QStringList calls;
    // Entries are filtered by operation, not by thread. The worker's waits land in the journal at
    // moments that differ from run to run, so leaving them in would make exact comparisons of
    // sequences unstable.
    for (const JournalEntry &e : card->journal()) {
      if (e.operation != "Mv_Wait_For_IRQ" &&
          e.operation != "Mv_Get_ErrorMessage")
        calls << describe(e);
    }
    return calls;
  }

  // Closes the window while card time runs on, so that the worker's wait in
  // virtual time can end.
  void closeWindow() {
    // The flag is shared by two threads, hence atomic. The helper thread moves card time on by 10
    // ms about every real millisecond while close() blocks this one; without it a worker waiting
    // out its 100 ms limit in virtual time would never see the limit pass. The join comes before
    // the return, so the lambda's reference to the local flag stays valid.
    std::atomic<bool> closed{false};
    std::thread clock([&] {
      while (!closed) {
        mvsim::advanceMs(10);
        std::this_thread::sleep_for(1ms);
      }
    });
    window->close();
    closed = true;
    clock.join();
  }

  QStringList memoLines() const {
    const QString text = control<LogMemo>(window.get(), "Memo1")->toPlainText();
    // Splitting an empty string yields a list with one empty entry, so an empty log is turned into
    // an empty list here; otherwise a cleared log would count as one line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  }

  void setText(const char *name, const QString &text) {
    control<QLineEdit>(window.get(), name)->setText(text);
  }
  void tick(const char *name, bool ticked = true) {
    control<QCheckBox>(window.get(), name)->setChecked(ticked);
  }

  void verifyOneErrorBox(int32_t code) {
    // The count is compared first because the next line indexes the list. A failing QCOMPARE
    // returns from this helper only, not from the test that called it, so statements after the
    // call still run, although the test is already marked as failed.
    QCOMPARE(boxes->count(), size_t(1));
    const platform::MessageRequest &box = boxes->messages()[0];
    const auto [caption, text] = libraryMessage(code);
    QCOMPARE(box.kind, platform::MessageRequest::Kind::Box);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    QVERIFY(box.hasErrorIcon());
    QCOMPARE(box.owner, window.get());
  }

  // Counterpart of verifyOneErrorBox() for refused input: the kind is Plain, there is no error
  // icon, and the text is one of the program's own messages instead of one looked up from an error
  // code.
  void verifyOnePlainMessage(const QString &text) {
    QCOMPARE(boxes->count(), size_t(1));
    QCOMPARE(boxes->messages()[0].kind, platform::MessageRequest::Kind::Plain);
    QCOMPARE(boxes->messages()[0].text, text);
    QVERIFY(!boxes->messages()[0].hasErrorIcon());
  }

private slots:
  void init() {
    // The card has to exist before any window, since the window opens the device while it is being
    // constructed. Tests that need another configuration replace this card before they call
    // openWindow().
    card = std::make_unique<ScriptedCard>();
    boxes = std::make_unique<MessageRecorder>();
  }

  void cleanup() {
    // This runs after failed tests too, so a worker may still be waiting on the card. The window
    // is closed with the clock running, then destroyed before the recorder and the card that it
    // uses. A test may have closed the window already; the second close() must therefore be
    // harmless.
    if (window)
      closeWindow();
    window.reset();
    boxes.reset();
    card.reset();
    // The terminate request outlives the window, so one left by a failed start-up would make the
    // next test's check for no request fail.
    platform::clearTerminateRequest();
    QVERIFY(visibleTopLevels().isEmpty());
  }

  void startUpConfiguresTheCountersAndStartsTheWorker() {
    openWindow();
    // With everything at its defaults the mask is 96. The other expected masks in these tests are
    // this value plus 16 for the timer and one bit for each comparator chosen.
    QCOMPARE(windowCalls(), QStringList{"Init \"EXAM_COUNTER\""} +
                                startUpCalls() + QStringList{"Mask 1 96"});
    QCOMPARE(boxes->count(), size_t(0));
    QVERIFY(DriverOpened);
    QVERIFY(!platform::terminateRequested());
    QVERIFY(control<QGroupBox>(window.get(), "GroupBox2")->isEnabled());
    QVERIFY(control<QGroupBox>(window.get(), "GroupBox3")->isEnabled());
    QVERIFY(control<QCheckBox>(window.get(), "IRQ_Allow")->isChecked());
    QVERIFY(!control<QCheckBox>(window.get(), "Timer_allow")->isChecked());
    auto *memo = control<LogMemo>(window.get(), "Memo1");
    QVERIFY(memo->toPlainText().isEmpty());
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The worker waits on the card from a thread of its own.
    QTRY_COMPARE(mvsim::waitingCalls(DriverHandle), std::optional<int>(1));
    // The worker waits with a limit of 100 ms of card time, so once it is known to be waiting,
    // advancing by exactly that much lets the wait run out and appear in the journal. Advancing
    // before the worker waits could leave the journal without an entry.
    card->advanceMs(100);
    QTRY_VERIFY(!card->calls("Mv_Wait_For_IRQ").empty());
    const JournalEntry wait = card->calls("Mv_Wait_For_IRQ")[0];
    QCOMPARE(wait.arg("waitLimitMs"), std::string("100"));
    QCOMPARE(wait.arg("h"), std::to_string(DriverHandle));
    QVERIFY(wait.thread != card->calls("Mv_Init_Driver")[0].thread);
  }

  // Every configuration call of the start-up failing in turn: its message,
  // the device closed, the application ending, no worker.
  void startUpFailureClosesTheDevice_data() {
    QTest::addColumn<int>("failing");
    QTest::addColumn<bool>("closeFails");
    const QStringList calls = startUpCalls();
    // One row for each of the 18 calls. The row's name carries the call itself, so a failure
    // report shows which step broke without counting.
    for (int k = 0; k < calls.size(); ++k)
      QTest::addRow("%d: %s", k + 1, qPrintable(calls[k])) << k << false;
    // The last save fails and so does the close that follows it. That makes two boxes, and the
    // test expects the device to be given up as closed all the same.
    QTest::addRow("parameter save, close fails")
        << int(calls.size() - 1) << true;
  }

  void startUpFailureClosesTheDevice() {
    QFETCH(int, failing);
    QFETCH(bool, closeFails);
    // Call 1 of any operation is the open.
    card->fail("*", failing + 2);
    if (closeFails)
      card->fail("Mv_Close_Driver", 1);
    openWindow();

    // The failing call is journalled as well, hence failing + 1 entries. For failing = 2 these are
    // "SCP 0 12 1", "SCP 0 10 100000" and "SCP 0 11 9", and then Close follows at once.
    const QStringList expected = QStringList{"Init \"EXAM_COUNTER\""} +
                                 startUpCalls().mid(0, failing + 1) +
                                 QStringList{"Close"};
    QCOMPARE(windowCalls(), expected);
    QCOMPARE(boxes->count(), size_t(closeFails ? 2 : 1));
    const auto [caption, text] = libraryMessage(MV_ERR_SIMULATED_FAULT);
    for (const platform::MessageRequest &box : boxes->messages()) {
      QCOMPARE(box.caption, caption);
      QCOMPARE(box.text, text);
    }
    QVERIFY(platform::terminateRequested());
    QVERIFY(!DriverOpened);
    QVERIFY(!control<QGroupBox>(window.get(), "GroupBox2")->isEnabled());
    QVERIFY(!control<QGroupBox>(window.get(), "GroupBox3")->isEnabled());
    QVERIFY(card->calls("Mv_Wait_For_IRQ").empty());
    // With the journal emptied, closing the window must add nothing: the device was closed when
    // the start-up failed, and a second Mv_Close_Driver or a late worker call would show up here.
    card->clearJournal();
    window->close();
    QVERIFY(card->journal().empty());
  }

  void failedOpenReportsAndEndsTheApplication() {
    card.reset(); // the old card's reset must not undo the new configuration
    card = std::make_unique<ScriptedCard>("[card]\nbuiltin_devices = 0\n");
    // A configuration text that did not parse could also make the open fail, so this makes sure
    // that the failure tested below comes from the missing device.
    QVERIFY(card->configError().empty());
    openWindow();

    QCOMPARE(windowCalls(), QStringList{"Init \"EXAM_COUNTER\""});
    const int32_t code = card->calls("Mv_Init_Driver")[0].result;
    QVERIFY(code != 0);
    // Two boxes are expected in a fixed order: the program's own text about the missing device,
    // then the library's text for the code that Mv_Init_Driver returned.
    QCOMPARE(boxes->count(), size_t(2));
    const platform::MessageRequest &fixed = boxes->messages()[0];
    QCOMPARE(fixed.caption, QStringLiteral("Chyba!"));
    QCOMPARE(fixed.text,
             QStringLiteral("Pravděpodobně nenalezeno žádné aktivní "
                            "zařízení s názvem EXAM_COUNTER, použijte "
                            "administrační program [admin.exe]."));
    QVERIFY(fixed.hasErrorIcon());
    QCOMPARE(fixed.owner, window.get());
    const auto [caption, text] = libraryMessage(code);
    QCOMPARE(boxes->messages()[1].caption, caption);
    QCOMPARE(boxes->messages()[1].text, text);
    QVERIFY(platform::terminateRequested());
    QVERIFY(!control<QGroupBox>(window.get(), "GroupBox2")->isEnabled());
    card->clearJournal();
    window->close();
    QVERIFY(card->journal().empty());
  }

  void setSendsTheColumnsSettings() {
    openWindow();
    card->clearJournal();
    control<QComboBox>(window.get(), "CNT1_Mode")->setCurrentIndex(4);
    setText("CNT1_SetReg", QStringLiteral("123"));
    setText("CMP01_SetReg", QStringLiteral("5"));
    // The spaces around the number are deliberate: the field is accepted and -7 is sent, so
    // surrounding blanks do not count as a wrong number.
    setText("CMP11_SetReg", QStringLiteral(" -7 "));
    setText("CNT1_Range", QStringLiteral("1000"));
    tick("CMP01_IRQAllow");
    tick("CMP11_IRQAllow");
    click(window.get(), "Set1");
    // Item 4 gives mode word 81. The mask is 96 plus 17 * 512 = 8704, that is 8800: 512 is bit 9
    // for comparator 0 of counter 1, and 16 * 512 = 8192 is bit 13 for its comparator 1.
    QCOMPARE(windowCalls(), setCalls(1, 81, QStringLiteral("123"), 5, -7, 1000,
                                     1, 1, 96 + 17 * 512));
    QCOMPARE(boxes->count(), size_t(0));
  }

  void modeWords_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("word");
    // The words are 1 plus a multiple of 16, but the multiple is not simply the item's index:
    // items 0 to 2 use 0, 1 and 2, while items 3 to 5 use 4, 5 and 6. A formula of 16 * item + 1
    // would send 49 for up/down instead of 65.
    QTest::newRow("X1") << 0 << "X1" << 1;
    QTest::newRow("X2") << 1 << "X2" << 17;
    QTest::newRow("X4") << 2 << "X4" << 33;
    QTest::newRow("up/down") << 3 << "up/down" << 65;
    QTest::newRow("count/dir") << 4 << "count/dir" << 81;
    QTest::newRow("count/gate") << 5 << "count/gate" << 97;
  }

  void modeWords() {
    QFETCH(int, item);
    QFETCH(QString, entry);
    QFETCH(int, word);
    openWindow();
    auto *mode = control<QComboBox>(window.get(), "CNT2_Mode");
    QCOMPARE(mode->count(), 6);
    QCOMPARE(mode->itemText(item), entry);
    mode->setCurrentIndex(item);
    card->clearJournal();
    click(window.get(), "Set2");
    QCOMPARE(windowCalls().value(0), QStringLiteral("SCP 2 11 %1").arg(word));
    // The static function is checked beside the call that was sent, so a mistake in the table can
    // be told from one in the handler that uses it.
    QCOMPARE(TExample::modeWord(item), word);
  }

  // The Set handler failing at each of its steps: the calls up to the
  // failing one, one message; a failing mask does not stop it.
  void setStopsAtTheFirstFailure_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("call");
    QTest::addColumn<int>("callsMade");
    const char *scp = "Mv_Set_Counter_Parameters";
    const char *save = "Mv_Save_Counter_Parameters";
    // The first number says which call of that operation fails, the second how many calls of the
    // whole sequence are then seen. Comparator 0, for example, is the third
    // Mv_Set_Counter_Parameters but the sixth call overall, since a save, the preset and its save
    // lie between.
    QTest::newRow("mode") << scp << 1 << 1;
    QTest::newRow("range") << scp << 2 << 2;
    QTest::newRow("1st parameter save") << save << 1 << 3;
    QTest::newRow("preset") << "Mv_Set_Counter" << 1 << 4;
    QTest::newRow("preset save") << "Mv_Save_Counter" << 1 << 5;
    QTest::newRow("comparator 0") << scp << 3 << 6;
    QTest::newRow("comparator 1") << scp << 4 << 7;
    QTest::newRow("2nd parameter save") << save << 2 << 8;
    QTest::newRow("comparator 0 interrupt") << scp << 5 << 9;
    QTest::newRow("comparator 1 interrupt") << scp << 6 << 10;
    // All 16 calls are expected here although the eleventh fails. The last row also has 16, but
    // there because the failing call is the final one.
    QTest::newRow("mask goes on")
        << "Mv_Config_Ability_Generate_IRQ" << 1 << 16;
    QTest::newRow("parameter 5") << scp << 7 << 12;
    QTest::newRow("parameter 6") << scp << 8 << 13;
    QTest::newRow("3rd parameter save") << save << 3 << 14;
    QTest::newRow("start") << "Mv_Start_Counter" << 1 << 15;
    QTest::newRow("start/stop save") << "Mv_Save_StartStop_Counter" << 1 << 16;
  }

  void setStopsAtTheFirstFailure() {
    QFETCH(QString, operation);
    QFETCH(int, call);
    QFETCH(int, callsMade);
    openWindow();
    card->clearJournal();
    // The start-up has already made 13 calls of Mv_Set_Counter_Parameters, so the fault is set
    // only now, and call 1 means the first one made by the click below.
    card->fail(operation.toStdString(), call);
    click(window.get(), "Set0");
    QCOMPARE(windowCalls(),
             setCalls(0, 1, QStringLiteral("0"), 0, 0, 100000, 0, 0, 96)
                 .mid(0, callsMade));
    verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
  }

  // A field that is not a signed 32-bit whole number: the message, nothing
  // sent, and the column's interrupt choice not taken over.
  void setRefusesFieldsThatAreNotWholeNumbers_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("text");
    QTest::newRow("letters in the range") << QByteArray("CNT2_Range") << "abc";
    QTest::newRow("empty comparator 0") << QByteArray("CMP02_SetReg") << "";
    QTest::newRow("fraction in comparator 1")
        << QByteArray("CMP12_SetReg") << "1.5";
    QTest::newRow("trailing text in the preset")
        << QByteArray("CNT2_SetReg") << "12x";
    // This is one more than 2147483647, the largest signed 32-bit value; the next row is one less
    // than the smallest. Both have to be refused rather than wrapped round to the other end.
    QTest::newRow("preset above the range")
        << QByteArray("CNT2_SetReg") << "2147483648";
    QTest::newRow("range below the range")
        << QByteArray("CNT2_Range") << "-2147483649";
  }

  void setRefusesFieldsThatAreNotWholeNumbers() {
    QFETCH(QByteArray, field);
    QFETCH(QString, text);
    openWindow();
    setText(field.constData(), text);
    tick("CMP02_IRQAllow");
    card->clearJournal();
    click(window.get(), "Set2");
    // The wrong field may be any of the four, even one whose value is sent late, such as
    // comparator 1. An empty list therefore shows that all fields are read before the first driver
    // call, so no counter is left half configured.
    QVERIFY(windowCalls().isEmpty());
    verifyOnePlainMessage(kIntegerMessage);
    // The next mask still has no comparator of counter 2.
    click(window.get(), "SetIRQ");
    // Had the refused Set2 stored the ticked box, bit 10 would have been added and the mask would
    // be 96 + 1024 = 1120.
    QCOMPARE(windowCalls().value(0), QStringLiteral("Mask 1 96"));
  }

  // The extremes of the signed 32-bit range are sent as they are; a
  // negative preset goes by address as its 32-bit pattern.
  void setSendsTheExtremesOfTheRange() {
    openWindow();
    setText("CMP00_SetReg", QStringLiteral("2147483647"));
    setText("CMP10_SetReg", QStringLiteral("-2147483648"));
    setText("CNT0_Range", QStringLiteral("+2147483647"));
    card->clearJournal();
    click(window.get(), "Set0");
    QStringList calls = windowCalls();
    // Indexes follow setCalls(): 1 is the range, 5 and 6 are the comparators. The plus sign typed
    // in the range field is accepted but not sent.
    QCOMPARE(calls.value(1), QStringLiteral("SCP 0 10 2147483647"));
    QCOMPARE(calls.value(5), QStringLiteral("SCP 0 1 2147483647"));
    QCOMPARE(calls.value(6), QStringLiteral("SCP 0 2 -2147483648"));

    setText("CNT0_SetReg", QStringLiteral("-1"));
    card->clearJournal();
    click(window.get(), "Set0");
    // Only the preset turns unsigned: -1 becomes 4294967295, while the comparator above keeps its
    // minus sign.
    QCOMPARE(windowCalls().value(3), QStringLiteral("Set 0 4294967295 1"));
  }

  // The masks of the interrupt choices: the global choice as last accepted
  // by "Nastav", the comparators as last set by each column's Set button.
  void interruptMasks_data() {
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("lastMask");
    // Besides the base of 96, the timer adds 16, comparator 0 of counter n adds bit 8 + n and
    // comparator 1 adds bit 12 + n. So comparator 1 of counter 2 gives 96 + 16384 = 16480, and the
    // long row gives 96 + 16 + 256 + 4096 + 512 = 4976.
    QTest::newRow("timer only")
        << QStringList{"tick Timer_allow", "click SetIRQ"} << "Mask 1 112";
    QTest::newRow("comparator 1 of counter 2")
        << QStringList{"tick CMP12_IRQAllow", "click Set2"} << "Mask 1 16480";
    QTest::newRow("only comparator 1 of counter 2, Set sends 0 and 1")
        << QStringList{"tick CMP12_IRQAllow", "click Set2", "expect SCP 2 3 0",
                       "expect SCP 2 4 1"}
        << "Mask 1 16480";
    QTest::newRow("both of counter 0, comparator 0 of counter 1, timer")
        << QStringList{"tick CMP00_IRQAllow", "tick CMP10_IRQAllow",
                       "click Set0",          "tick CMP01_IRQAllow",
                       "click Set1",          "tick Timer_allow",
                       "click SetIRQ"}
        << "Mask 1 4976";
    QTest::newRow("interrupts not allowed")
        << QStringList{"untick IRQ_Allow", "click SetIRQ"} << "Mask 0 96";
    QTest::newRow("Set uses the accepted choice, not the check boxes")
        << QStringList{"tick Timer_allow", "untick IRQ_Allow", "click Set0"}
        << "Mask 1 96";
    QTest::newRow("a refused frequency keeps the choice")
        << QStringList{"tick Timer_allow", "text SFrequency 2", "click SetIRQ",
                       "click Set0"}
        << "Mask 1 96";
    // The sixth parameter call is the one for comparator 1's interrupt, just before the mask, so
    // Set1 ends without sending one. The choice was stored all the same, and the next "SetIRQ"
    // sends it: 96 + 512 = 608.
    QTest::newRow("a comparator choice stopped before its mask is sent later")
        << QStringList{"tick CMP01_IRQAllow",
                       "fail Mv_Set_Counter_Parameters 6", "click Set1",
                       "click SetIRQ"}
        << "Mask 1 608";
  }

  void interruptMasks() {
    QFETCH(QStringList, actions);
    QFETCH(QString, lastMask);
    openWindow();
    card->clearJournal();
    for (const QString &action : actions) {
      // Each action is a small command: a verb, then a control's name and perhaps a value. For
      // "expect" the rest of the words are joined again into a call in the form that describe()
      // produces, which is searched for among the calls made so far.
      const QStringList words = action.split(QLatin1Char(' '));
      const QByteArray name = words.value(1).toLatin1();
      if (words[0] == QLatin1String("tick") ||
          words[0] == QLatin1String("untick"))
        tick(name.constData(), words[0] == QLatin1String("tick"));
      else if (words[0] == QLatin1String("click"))
        click(window.get(), name.constData());
      else if (words[0] == QLatin1String("text"))
        setText(name.constData(), words.value(2));
      else if (words[0] == QLatin1String("fail"))
        card->fail(words[1].toStdString(), words[2].toUInt());
      else if (words[0] == QLatin1String("expect"))
        QVERIFY2(windowCalls().contains(words.mid(1).join(QLatin1Char(' '))),
                 qPrintable(action));
    }
    QStringList masks =
        windowCalls().filter(QRegularExpression(QStringLiteral("^Mask ")));
    QVERIFY(!masks.isEmpty());
    // Several actions in a row may send a mask, and only the last one counts. The check before
    // this keeps last() from being called on an empty list.
    QCOMPARE(masks.last(), lastMask);
  }

  void getReadsOneCounterWithLoadZero_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("shown");
    QTest::newRow("read") << QString() << QStringList{"Load 0", "Get 2 1 0"}
                          << "4294967295";
    QTest::newRow("load fails")
        << "Mv_Load_Counter" << QStringList{"Load 0"} << "0";
    QTest::newRow("fetch fails")
        << "Mv_Get_Counter" << QStringList{"Load 0", "Get 2 1 0"} << "0";
  }

  void getReadsOneCounterWithLoadZero() {
    QFETCH(QString, failing);
    QFETCH(QStringList, calls);
    QFETCH(QString, shown);
    openWindow();
    card->clearJournal();
    // The largest unsigned 32-bit value is handed back, which a signed conversion would show as
    // -1.
    card->override("Mv_Get_Counter", 1, "outValue", 4294967295);
    if (!failing.isEmpty())
      card->fail(failing.toStdString(), 1);
    click(window.get(), "Get2");
    // The load comes first and the fetch asks for the latched value. If the load fails the fetch
    // is not made, and after either failure the field keeps its starting "0".
    QCOMPARE(windowCalls(), calls);
    QCOMPARE(control<QLineEdit>(window.get(), "CNT2_GetReg")->text(), shown);
    QCOMPARE(control<QLineEdit>(window.get(), "CNT1_GetReg")->text(),
             QStringLiteral("0"));
    QCOMPARE(boxes->count(), size_t(failing.isEmpty() ? 0 : 1));
  }

  // Each column's mode list, dropped down, has entries 16 high, and its
  // buttons lie wholly inside the column's panel, frame and all.
  void columnsShowTheirWholeControls() {
    openWindow();
    window->show();
    // The geometry and the popup's row heights are only settled once the window is really shown,
    // so the checks wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const char *const panels[] = {"Panel12", "Panel13", "Panel9"};
    for (int n = 0; n < TExample::kCounterColumns; ++n) {
      const std::string number = std::to_string(n);
      auto *mode =
          control<QComboBox>(window.get(), ("CNT" + number + "_Mode").c_str());
      QCOMPARE(mode->count(), 6);
      mode->showPopup();
      for (int row = 0; row < mode->count(); ++row)
        QCOMPARE(
            mode->view()->visualRect(mode->model()->index(row, 0)).height(),
            16);
      mode->hidePopup();
      auto *panel = control<QFrame>(window.get(), panels[n]);
      for (const char *button : {"Get", "Set"}) {
        auto *widget = control<QPushButton>(
            window.get(), (std::string(button) + number).c_str());
        // contentsRect() leaves out the frame's own width, so a button touching the border fails.
        // The geometry is relative to the button's parent, so the comparison holds only while the
        // buttons are direct children of the panel.
        QVERIFY2(panel->contentsRect().contains(widget->geometry()),
                 qPrintable(QStringLiteral("%1 at %2 to %3 in a panel to %4")
                                .arg(widget->objectName())
                                .arg(widget->geometry().top())
                                .arg(widget->geometry().bottom())
                                .arg(panel->contentsRect().bottom())));
      }
    }
  }

  // The real counters: a column shows what its counter reached.
  void getShowsTheCountersValue() {
    openWindow();
    QCOMPARE(mvsim::setCounterValue(DriverHandle, 1, 4321), 0);
    // A rate of zero keeps the counter from moving on from 4321 before it is read.
    QCOMPARE(mvsim::setCounterRate(DriverHandle, 1, 0), 0);
    click(window.get(), "Get1");
    auto *value = control<QLineEdit>(window.get(), "CNT1_GetReg");
    QCOMPARE(value->text(), QStringLiteral("4321"));
    // The field shows the beginning of its text, as a narrow field must.
    QCOMPARE(value->cursorPosition(), 0);
  }

  void timerFrequencies_data() {
    const QString sep = platform::decimalSeparator();
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sent");
    QTest::newRow("3") << "3" << QString() << "3";
    QTest::newRow("1000") << "1000" << QString() << "1000";
    // Input is typed with the decimal separator of the system's locale, while the journal writes a
    // point, so the text is built with sep and the expected value is not.
    QTest::newRow("12.5") << "12" + sep + "5" << QString() << "12.5";
    QTest::newRow("2.99") << "2" + sep + "99" << kRangeMessage << QString();
    QTest::newRow("1000.5") << "1000" + sep + "5" << kRangeMessage << QString();
    QTest::newRow("0") << "0" << kRangeMessage << QString();
    QTest::newRow("-5") << "-5" << kRangeMessage << QString();
    // NaN and infinity are read as numbers and then refused by the range, so they get the range
    // message and not the one for text that is no number. A check written only as "below 3 or
    // above 1000" would let NaN through, since both comparisons are false for it.
    QTest::newRow("NaN") << "NAN" << kRangeMessage << QString();
    QTest::newRow("infinity") << "INF" << kRangeMessage << QString();
    QTest::newRow("empty") << "" << kNumberMessage << QString();
    QTest::newRow("letters") << "abc" << kNumberMessage << QString();
    QTest::newRow("trailing text") << "5 Hz" << kNumberMessage << QString();
  }

  void timerFrequencies() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, sent);
    openWindow();
    setText("SFrequency", text);
    tick("Timer_allow");
    card->clearJournal();
    click(window.get(), "SetIRQ");
    if (message.isEmpty()) {
      QCOMPARE(windowCalls(),
               (QStringList{"Mask 1 112", "Timer " + sent + " 0"}));
      QCOMPARE(boxes->count(), size_t(0));
    } else {
      // The frequency is checked before anything is sent: on a refusal not even the mask goes out,
      // although the mask does not depend on the frequency.
      QVERIFY(windowCalls().isEmpty());
      verifyOnePlainMessage(message);
    }
  }

  void timerIsProgrammedEvenWhenTheMaskFails_data() {
    QTest::addColumn<QString>("failing");
    QTest::newRow("mask fails") << "Mv_Config_Ability_Generate_IRQ";
    QTest::newRow("timer fails") << "Mv_Config_IRQTimer";
  }

  void timerIsProgrammedEvenWhenTheMaskFails() {
    QFETCH(QString, failing);
    openWindow();
    card->clearJournal();
    card->fail(failing.toStdString(), 1);
    click(window.get(), "SetIRQ");
    // The same two calls are expected in both rows, so neither failure suppresses the other call.
    // The timer is not ticked here, yet its frequency, 5 by default, is still programmed.
    QCOMPARE(windowCalls(), (QStringList{"Mask 1 96", "Timer 5 0"}));
    verifyOneErrorBox(MV_ERR_SIMULATED_FAULT);
  }

  void logLineTexts_data() {
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("line");
    QTest::newRow("timer") << 0u << 0x10u << "0|1|0|";
    // The line is number, timer flag, comparator flag and details. 0x120 is 0x20, the comparator
    // flag, plus 0x100, comparator 0 of counter 0. In the next row 0x2230 adds 0x10 for the timer,
    // and 0x200 and 0x2000 give [1/0][1/1].
    QTest::newRow("comparator 0 of counter 0") << 7u << 0x120u << "7|0|1|[0/0]";
    QTest::newRow("timer and both of counter 1")
        << 3u << 0x2230u << "3|1|1|[1/0][1/1]";
    QTest::newRow("comparator 1 of counter 3")
        << 4u << 0x8020u << "4|0|1|[3/1]";
    // 0x900 sets the detail bits of counters 0 and 3 without the flag 0x20, and then the details
    // are left out.
    QTest::newRow("comparator bits without 0x20") << 5u << 0x900u << "5|0|0|";
    QTest::newRow("0x20 without details") << 9u << 0x20u << "9|0|1|";
    // This row fixes the order of the details: all comparators 0 by counter, then all comparators
    // 1. It also checks that the number is printed unsigned.
    QTest::newRow("every bit, largest number")
        << 4294967295u << 0xFFFFFFFFu
        << "4294967295|1|1|[0/0][1/0][2/0][3/0][0/1][1/1][2/1][3/1]";
  }

  void logLineTexts() {
    QFETCH(uint, number);
    QFETCH(uint, status);
    QFETCH(QString, line);
    QCOMPARE(TWait_IRQ_thread::irqLogLine(number, status), line);
  }

  // Interrupts reach the log through the worker; "Smaž" empties it and
  // restarts the numbering.
  void interruptsAreLoggedAndTheLogCleared() {
    openWindow();
    for (uint32_t status : {0x10u, 0x2230u, 0x900u})
      QCOMPARE(mvsim::raiseInterrupt(DriverHandle, status), 0);
    // The worker takes the interrupts on its own thread, so the lines appear some time after they
    // were raised; the QTRY macros run the event loop until they do or time runs out.
    QTRY_COMPARE(memoLines(),
                 (QStringList{"0|1|0|", "1|1|1|[1/0][1/1]", "2|0|0|"}));
    card->clearJournal();
    click(window.get(), "DeleteInfoAboutIRQ");
    QVERIFY(memoLines().isEmpty());
    QVERIFY(windowCalls().isEmpty());
    QCOMPARE(mvsim::raiseInterrupt(DriverHandle, 0x120), 0);
    QTRY_COMPARE(memoLines(), QStringList{"0|0|1|[0/0]"});
  }

  // The card's own timer and comparators: their interrupts are logged.
  // Counter 0 counts 10 pulses a second; its comparator 0 at 5 matches once
  // in the second that the timer ticks ten times.
  void timerAndComparatorInterruptsAreLogged() {
    openWindow();
    setText("CMP00_SetReg", QStringLiteral("5"));
    tick("CMP00_IRQAllow");
    click(window.get(), "Set0");
    setText("SFrequency", QStringLiteral("10"));
    tick("Timer_allow");
    click(window.get(), "SetIRQ");
    QCOMPARE(boxes->count(), size_t(0));
    // Card time moves only when told to, so the test first makes sure that the worker is back in a
    // wait after the settings were sent.
    QTRY_COMPARE(mvsim::waitingCalls(DriverHandle), std::optional<int>(1));
    card->advanceMs(1000);
    // First all raised interrupts must have been taken from the card, then all taken ones must
    // have reached the log. Comparing the lines too early could see a log that is still growing.
    QTRY_COMPARE(mvsim::interruptCounts(DriverHandle)->taken,
                 mvsim::interruptCounts(DriverHandle)->raised);
    QTRY_COMPARE(memoLines().size(),
                 int(mvsim::interruptCounts(DriverHandle)->taken));
    const QStringList lines = memoLines();
    int timer = 0;
    int comparator = 0;
    for (int i = 0; i < lines.size(); ++i) {
      QVERIFY(lines[i].startsWith(QStringLiteral("%1|").arg(i)));
      // The flags are counted separately because one interrupt can carry both causes: a line such
      // as "4|1|1|[0/0]" counts for the timer and for the comparator. The number of lines
      // therefore need not be 11.
      timer += lines[i].section(QLatin1Char('|'), 1, 1) == QLatin1String("1");
      comparator += lines[i].endsWith(QLatin1String("|1|[0/0]"));
    }
    QCOMPARE(timer, 10);
    QCOMPARE(comparator, 1);
  }

  // Comparator 0 of the three counters at 10,000 Hz each for two seconds of
  // real time: every interrupt the card raised gets a line of its own, in
  // order. The card's queue is made deep enough to hold what a busy machine
  // leaves pending, so that what is checked is the way from the card to the
  // log, not the machine's speed.
  void everyComparatorInterruptIsLoggedAt10kHz() {
    card.reset();
    card = std::make_unique<ScriptedCard>(
        "[[device]]\nname = \"EXAM_COUNTER\"\ntype = \"MV-CT24\"\n"
        "counter_rates = [1000000, 1000000, 1000000]\nirq_queue = 1000000\n",
        ScriptedCard::ClockMode::Real);
    openWindow();
    for (int n = 0; n < 3; ++n) {
      // At 1,000,000 pulses a second a range of 99 gives a cycle of 100 counts, 0 to 99, and so
      // 10,000 passes of the comparator value 50 each second.
      setText(qPrintable(QStringLiteral("CNT%1_Range").arg(n)),
              QStringLiteral("99"));
      setText(qPrintable(QStringLiteral("CMP0%1_SetReg").arg(n)),
              QStringLiteral("50"));
      tick(qPrintable(QStringLiteral("CMP0%1_IRQAllow").arg(n)));
      click(window.get(), qPrintable(QStringLiteral("Set%1").arg(n)));
    }
    QTest::qWait(2000);
    // The user turns the interrupts off; the log catches up.
    tick("IRQ_Allow", false);
    click(window.get(), "SetIRQ");
    QCOMPARE(boxes->count(), size_t(0));
    const auto counts = [] { return *mvsim::interruptCounts(DriverHandle); };
    QTRY_COMPARE_WITH_TIMEOUT(counts().taken, counts().raised, 30000);
    // Merged interrupts would share a line, and the equality of lines and interrupts would then
    // say nothing about losses.
    QCOMPARE(counts().merged, uint64_t(0));
    // Well over 10,000 a second came, each from one of the comparators.
    QVERIFY2(counts().raised > 20000,
             qPrintable(QString::number(counts().raised)));
    QTRY_COMPARE_WITH_TIMEOUT(
        qsizetype(counts().taken),
        control<LogMemo>(window.get(), "Memo1")->lineCount(), 10000);
    const QStringList lines = memoLines();
    std::array<int, 3> perCounter{};
    for (int i = 0; i < lines.size(); ++i) {
      const QString head = QStringLiteral("%1|0|1|").arg(i);
      QVERIFY2(lines[i].startsWith(head), qPrintable(lines[i]));
      // One line may name several counters when their comparators match together, so the details
      // are counted for each counter rather than one for each line.
      for (int c = 0; c < 3; ++c)
        perCounter[c] += lines[i].count(QStringLiteral("[%1/0]").arg(c));
    }
    for (int c = 0; c < 3; ++c)
      QVERIFY2(perCounter[c] > 10000, qPrintable(QString::number(c)));
  }

  // Closing while interrupts arrive at 1000 Hz: the worker ends before the
  // device closes, and nothing is logged after that.
  void closingWhileInterruptsArrive() {
    card.reset();
    card = std::make_unique<ScriptedCard>(std::string(),
                                          ScriptedCard::ClockMode::Real);
    openWindow();
    setText("SFrequency", QStringLiteral("1000"));
    tick("Timer_allow");
    click(window.get(), "SetIRQ");
    QTRY_VERIFY(memoLines().size() > 50);
    // The handle is copied before the close, so the later comparison does not depend on what
    // closing leaves in the global.
    const int32_t handle = DriverHandle;
    // closeWindow() is not needed here: this card runs on the real clock, so the worker's wait
    // ends without anyone advancing the time.
    window->close();
    const QStringList lines = memoLines();
    // Lines still queued for the window when it closed would be delivered now, and the log would
    // no longer equal the copy taken just before.
    QCoreApplication::processEvents();
    QCOMPARE(memoLines(), lines);

    const auto journal = card->journal();
    const auto close =
        std::find_if(journal.begin(), journal.end(), [](const JournalEntry &e) {
          return e.operation == "Mv_Close_Driver";
        });
    QVERIFY(close != journal.end());
    QCOMPARE(close->result, 0);
    QCOMPARE(close->arg("h"), std::to_string(handle));
    // The search runs from the close to the end of the journal, so a single wait recorded after
    // the close would mean that the worker outlived the device.
    QVERIFY(std::none_of(close, journal.end(), [](const JournalEntry &e) {
      return e.operation == "Mv_Wait_For_IRQ";
    }));
    for (int i = 0; i < lines.size(); ++i)
      QCOMPARE(lines[i], QStringLiteral("%1|1|0|").arg(i));
    QVERIFY(!DriverOpened);
  }
};

QTEST_MAIN(IrqDemoTest)
#include "tst_irqdemo.moc"
