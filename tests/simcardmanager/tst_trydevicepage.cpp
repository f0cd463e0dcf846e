// The administration window's page for trying a device, driven with the
// keyboard and the mouse against the card's library in this process: an
// output level comes back through the loopback, a digital line reaches its
// wired port, a counter counts up, the interrupt timer interrupts, library
// errors are shown with the card's texts, and leaving the page closes the
// device.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "AnalogInputPanel.h"
#include "ManagerWindow.h"
#include "MvSim.h"
#include "SignalTrace.h"
#include "TryDevicePage.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

// SCOPE has the multifunction type; LAB a type of the file whose catalogue
// has nothing but two digital ports of four lines.
const QByteArray kConfig =
    "[[type]]\n"
    "name = \"LAB-DIO\"\n"
    "kind = \"multifunction\"\n"
    "parameter = [\n"
    "  { number = 1001, name = \"DIO: počet portů\", value = 2 },\n"
    "  { number = 1002, name = \"DIO: šířka portu [bit]\", value = 4 },\n"
    "]\n"
    "[[device]]\n"
    "name = \"SCOPE\"\n"
    "type = \"MV-MF01\"\n"
    "[[device]]\n"
    "name = \"LAB\"\n"
    "type = \"LAB-DIO\"\n";

// The window on a temporary file, shown at the try page, with `device`
// chosen.
struct TryWindow {
  explicit TryWindow(const QString &device, const QByteArray &more = {})
      : path(dir.filePath("simcard.toml")) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(kConfig + more);
    file.close();
    window = std::make_unique<ManagerWindow>(path.toStdString(), device);
    window->show();
    // Under X without a window manager nothing activates a new window.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning("the window did not become active");
    // Alt+V: the page's tab, as a user reaches it; the page is built then.
    QTest::keyClick(window.get(), Qt::Key_V, Qt::AltModifier);
    page = window->findChild<TryDevicePage *>();
    if (!page)
      qFatal("the try page was not built when its tab was chosen");
  }
  template <class T> T *find(const QString &name) const {
    return page->findChild<T *>(name);
  }
  // Scrolls the control into view, as a user does before clicking it.
  template <class T> T *reach(T *control) const {
    for (QWidget *up = control->parentWidget(); up; up = up->parentWidget())
      if (auto *area = qobject_cast<QScrollArea *>(up))
        area->ensureWidgetVisible(control);
    return control;
  }
  void click(const QString &name) const {
    auto *button = find<QAbstractButton>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(reach(button), Qt::LeftButton);
  }
  void type(const QString &spinBox, int value) const {
    auto *box = find<QSpinBox>(spinBox);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::number(value));
  }
  // Opens the chosen device and waits until its panels are laid out.
  void open() const {
    click("tryOpen");
    QTRY_VERIFY_WITH_TIMEOUT(
        !page->findChild<QWidget *>("tryPanels") ||
            !page->findChild<QWidget *>("tryPanels")->visibleRegion().isNull(),
        10000);
  }
  QString text(const QString &label) const {
    return find<QLabel>(label)->text();
  }
  QString status() const { return text("tryStatus"); }
  // Makes a port an output with the keyboard.
  void makeOutput(int port) const {
    auto *direction = find<QComboBox>(QString("port%1Direction").arg(port));
    direction->setFocus();
    QTest::keyClick(direction, Qt::Key_Down);
  }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<ManagerWindow> window;
  TryDevicePage *page = nullptr;
};

// Opens a device directly; its handle, or the library's code negated.
int32_t openDirectly(const char *name) {
  int32_t handle = 0;
  const int32_t code = Mv_Init_Driver(&handle, name);
  return code == 0 ? handle : -code;
}

// The parts Qt builds inside a control: a table's corner button, a combo
// box's list.
bool partOfAControl(const QWidget *widget) {
  for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
    if (qobject_cast<QAbstractItemView *>(up) || qobject_cast<QComboBox *>(up))
      return true;
  return false;
}

QString caption(int32_t code) {
  for (const auto &error : mvsim::errorCodes())
    if (error.code == code)
      return QString::fromUtf8(error.caption);
  return {};
}

} // namespace

class TestTryDevicePage : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { mvsim::reset(); }

  void anOutputLevelReadsBackOnItsInput() {
    TryWindow open("EXAM_GENERATE");
    QVERIFY(open.page->isVisible());
    open.open();
    QCOMPARE(open.page->openedDevice(), "EXAM_GENERATE");
    QVERIFY(open.find<QWidget>("ai7Value"));
    // Each channel says what it reads: inputs 0 and 1 their outputs.
    QCOMPARE(open.text("ai0Source"),
             "output 0, else sine 1000 around 2048, 50 Hz");
    QCOMPARE(open.text("ai7Source"), "sine 1000 around 2048, 50 Hz");
    open.type("ao0Level", 3000);
    open.click("ao0Set");
    QCOMPARE(open.text("ao0Held"), "drží 3000");
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(open.text("ai0Value").toInt() - 3000) <= 2,
                             10000);
    // Beside the code its volts, in the range the card uses (the built-in
    // type's catalogue: -10 V at code 0 to +10 V at 4095), as the card's
    // recordings and monitor have them.
    const int code = open.text("ai0Value").toInt();
    const double volts = -10 + code * 20.0 / 4095;
    QCOMPARE(open.text("ai0Volts"),
             (volts > 0 ? "+" : "") + QLocale().toString(volts, 'f', 2) + " V");
    // The trace follows on the page's own timer.
    auto *trace = open.find<SignalTrace>("ai0Trace");
    QTRY_VERIFY_WITH_TIMEOUT(trace->values().size() >= 3, 10000);
    QVERIFY(qAbs(trace->values().back() - 3000) <= 2);
    open.type("ao0Level", 100);
    QTest::keyClick(open.find<QWidget>("ao0Set"), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(open.text("ai0Value").toInt() - 100) <= 2,
                             10000);
  }

  void aLineDrivenOnAPortIsReadOnItsPartner() {
    TryWindow open("EXAM_GENERATE");
    open.open();
    auto *driven = open.find<QCheckBox>("port0Line3");
    auto *wired = open.find<QCheckBox>("port1Line3");
    QVERIFY(!driven->isEnabled()); // an input until it is switched
    open.makeOutput(0);
    QVERIFY(driven->isEnabled());
    QVERIFY(!wired->isEnabled());
    QTest::mouseClick(open.reach(driven), Qt::LeftButton);
    QVERIFY2(driven->isChecked(), qPrintable(open.status()));
    QTRY_VERIFY_WITH_TIMEOUT(wired->isChecked(), 10000);
    QCOMPARE(open.text("port1Value"), "0x8");
    QVERIFY(!open.find<QCheckBox>("port1Line2")->isChecked());
    // Space on the focused line clears it again.
    driven->setFocus();
    QTest::keyClick(driven, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!wired->isChecked(), 10000);
    QCOMPARE(open.text("port1Value"), "0x0");
  }

  void aStartedCounterCountsUpAndZeroes() {
    TryWindow open("EXAM_COUNTER");
    open.open();
    open.type("counterNumber", 2); // 30 pulses per second by default
    open.click("counterStart");
    auto *table = open.find<QTableWidget>("counterTable");
    QTRY_COMPARE_WITH_TIMEOUT(table->item(2, 2)->text(), "běží", 10000);
    QCOMPARE(table->item(1, 2)->text(), "stojí");
    auto readValue = [&] {
      open.click("counterRead");
      return open.text("counterReadout").section(": ", 1).toLongLong();
    };
    QTRY_VERIFY_WITH_TIMEOUT(readValue() > 0, 10000);
    const long long first = readValue();
    QTRY_VERIFY_WITH_TIMEOUT(readValue() > first, 10000);
    QVERIFY(open.text("counterReadout").startsWith("Čítač 2: "));
    open.click("counterStop");
    QTRY_COMPARE_WITH_TIMEOUT(table->item(2, 2)->text(), "stojí", 10000);
    open.click("counterZero");
    QCOMPARE(readValue(), 0);
  }

  // The test signal, a 50 Hz sine of amplitude 1000 about 2048, is shown as
  // it is: the trace spans the sine's range and holds two of its periods,
  // and the volts and the summary a screen reader reads go with it.
  void anInputTraceShowsTheSignalAsItIs() {
    TryWindow open("EXAM_GENERATE");
    open.open();
    auto *trace = open.find<SignalTrace>("ai2Trace");
    QTRY_COMPARE_WITH_TIMEOUT(trace->values().size(),
                              size_t(AnalogInputPanel::kShownScans), 10000);
    const std::vector<double> shown(trace->values().begin(),
                                    trace->values().end());
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    QVERIFY2(*high - *low > 1800,
             qPrintable(QString("%1..%2").arg(*low).arg(*high)));
    int rises = 0;
    for (size_t i = 1; i < shown.size(); ++i)
      rises += shown[i - 1] < 2048 && shown[i] >= 2048;
    QVERIFY2(rises >= 1 && rises <= 2, qPrintable(QString::number(rises)));
    QVERIFY2(open.text("ai2Volts").endsWith(" V"),
             qPrintable(open.text("ai2Volts")));
    QTRY_VERIFY_WITH_TIMEOUT(trace->accessibleDescription().contains("50 Hz"),
                             10000);
    QVERIFY(trace->accessibleDescription().contains(" V"));
  }

  // Under a virtual clock the card's time stands: the inputs are read
  // point by point, and the page says so.
  void inputsAreReadPointByPointWhereTimeStands() {
    TryWindow open("SCOPE", "[card]\nclock = \"virtual\"\n");
    open.open();
    auto *inputs = open.page->findChild<AnalogInputPanel *>();
    QTRY_VERIFY_WITH_TIMEOUT(!inputs->isStreaming(), 10000);
    QVERIFY(open.text("aiNote").contains("virtuální"));
    auto *trace = open.find<SignalTrace>("ai2Trace");
    QTRY_VERIFY_WITH_TIMEOUT(trace->values().size() >= 3, 10000);
    QVERIFY(open.text("ai2Value").toInt() > 0);
  }

  void theInterruptTimerInterrupts() {
    TryWindow open("EXAM_COUNTER");
    open.open();
    open.type("irqRate", 50);
    open.click("irqStart");
    QVERIFY2(open.text("irqState").contains("50,00 Hz") ||
                 open.text("irqState").contains("50.00 Hz"),
             qPrintable(open.text("irqState")));
    auto count = [&] {
      return open.text("irqCount").section(": ", 1).toLongLong();
    };
    QTRY_VERIFY_WITH_TIMEOUT(count() >= 10, 10000);
    open.click("irqStop");
    const long long stopped = count();
    QTest::qWait(300);
    QCOMPARE(count(), stopped);
  }

  // Only what the device's type has is shown.
  void thePanelsFollowTheType() {
    TryWindow open("EXAM_COUNTER");
    open.open();
    QVERIFY(open.find<QWidget>("counters"));
    QVERIFY(open.find<QWidget>("interruptTimer"));
    for (const char *absent : {"analogInputs", "analogOutputs", "digitalPorts"})
      QVERIFY2(!open.find<QWidget>(absent), absent);
    // Choosing another device closes the first and opens it.
    auto *choice = open.find<QComboBox>("tryDevice");
    choice->setFocus();
    const int generate = choice->findText("EXAM_GENERATE");
    QVERIFY(generate >= 0);
    while (choice->currentIndex() != generate)
      QTest::keyClick(choice, choice->currentIndex() < generate ? Qt::Key_Down
                                                                : Qt::Key_Up);
    QCOMPARE(open.page->openedDevice(), "EXAM_GENERATE");
    const int32_t counter = openDirectly("EXAM_COUNTER");
    QVERIFY2(counter > 0, qPrintable(QString::number(counter)));
    Mv_Close_Driver(counter);
    QVERIFY(open.find<QWidget>("analogInputs"));
    for (const char *absent : {"counters", "interruptTimer"})
      QVERIFY2(!open.find<QWidget>(absent), absent);
  }

  // A type of the configuration file: its catalogue gives the ports and
  // their width, and nothing else.
  void aTypeOfTheFileShowsWhatItsCatalogueGives() {
    TryWindow open("LAB");
    open.open();
    QCOMPARE(open.page->openedDevice(), "LAB");
    for (const char *absent :
         {"analogInputs", "analogOutputs", "counters", "interruptTimer",
          "port2Direction", "port0Line4"})
      QVERIFY2(!open.find<QWidget>(absent), absent);
    open.makeOutput(1);
    QTest::mouseClick(open.reach(open.find<QCheckBox>("port1Line3")),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(open.text("port0Value"), "0x8", 10000);
  }

  void libraryErrorsShowTheCardsTexts() {
    TryWindow open("SCOPE");
    const int32_t held = openDirectly("SCOPE");
    QVERIFY(held > 0);
    open.open();
    QVERIFY2(open.status().contains(caption(MV_ERR_DEVICE_BUSY)),
             qPrintable(open.status()));
    QVERIFY(open.status().contains("kód 4"));
    QCOMPARE(open.page->openedDevice(), QString());
    Mv_Close_Driver(held);
    open.open();
    QCOMPARE(open.page->openedDevice(), "SCOPE");
    mvsim::addFault("Mv_Set_AO", 0);
    open.click("ao1Set");
    QTRY_VERIFY_WITH_TIMEOUT(
        open.status().contains(caption(MV_ERR_SIMULATED_FAULT)), 10000);
    QCOMPARE(open.text("ao1Held"), "nenastaveno");
    mvsim::clearScript();
    // The card is loaded again under the open page: it closes the device.
    mvsim::reset();
    QTRY_VERIFY_WITH_TIMEOUT(open.page->openedDevice().isEmpty(), 10000);
    QVERIFY(open.status().contains(caption(MV_ERR_INVALID_HANDLE)));
  }

  // A device unplugged under the open page: the page says so once and
  // stops reading it; opening it again says it is unplugged until it is
  // plugged in, then opens it.
  void anUnpluggedDeviceSaysSo() {
    TryWindow open("EXAM_COUNTER", "[card]\nmemory_journal = 100000\n");
    open.open();
    QCOMPARE(open.page->openedDevice(), "EXAM_COUNTER");
    QCOMPARE(mvSimUnplug("EXAM_COUNTER"), MV_OK);
    QTRY_VERIFY_WITH_TIMEOUT(open.status().contains("je odpojeno"), 10000);
    QVERIFY(open.status().contains("Zařízení bylo odpojeno"));
    const size_t calls = mvSimJournalCount(nullptr);
    QVERIFY(calls > 0);
    QTest::qWait(300);
    QCOMPARE(mvSimJournalCount(nullptr), calls);
    open.open();
    QVERIFY2(open.status().contains("nepodařilo otevřít") &&
                 open.status().contains("odpojeno"),
             qPrintable(open.status()));
    QCOMPARE(open.page->openedDevice(), QString());
    QCOMPARE(mvSimReplug("EXAM_COUNTER"), MV_OK);
    open.open();
    QCOMPARE(open.page->openedDevice(), "EXAM_COUNTER");
  }

  // The window checks a file changed on disk without resetting its card:
  // the device the page holds stays open and working.
  void aFileChangedOnDiskLeavesTheOpenDeviceOpen() {
    TryWindow open("SCOPE");
    open.open();
    QCOMPARE(open.page->openedDevice(), "SCOPE");
    {
      QFile file(open.path);
      QVERIFY(file.open(QIODevice::Append));
      file.write("[[device]]\nname = \"LATER\"\ntype = \"MV-MF01\"\n");
    }
    // The devices page has read the file again.
    auto *list =
        open.window->findChild<QTableWidget *>("Zaregistrovaná zařízení");
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(
        !list->findItems("LATER", Qt::MatchExactly).isEmpty(), 10000);
    QTest::qWait(3 * TryDevicePage::kTickMs);
    QCOMPARE(open.page->openedDevice(), "SCOPE");
    QCOMPARE(openDirectly("SCOPE"), -MV_ERR_DEVICE_BUSY);
    QVERIFY2(!open.status().contains("kód"), qPrintable(open.status()));
  }

  // The page's card is the one a program with the file gets, its fault
  // rules included.
  void thePageKeepsTheFilesFaultRules() {
    TryWindow open("SCOPE", "[[fault]]\noperation = \"Mv_Init_Driver\"\n");
    open.click("tryOpen");
    QTRY_VERIFY_WITH_TIMEOUT(open.status().contains("kód 26"), 10000);
    QCOMPARE(open.page->openedDevice(), QString());
  }

  void leavingThePageClosesTheDevice() {
    TryWindow open("EXAM_GENERATE");
    open.open();
    QCOMPARE(openDirectly("EXAM_GENERATE"), -MV_ERR_DEVICE_BUSY);
    // Alt+Z: back to the devices page.
    QTest::keyClick(open.window.get(), Qt::Key_Z, Qt::AltModifier);
    QVERIFY(!open.page->isVisible());
    QCOMPARE(open.page->openedDevice(), QString());
    const int32_t handle = openDirectly("EXAM_GENERATE");
    QVERIFY2(handle > 0, qPrintable(QString::number(handle)));
    Mv_Close_Driver(handle);
    // Closing the window closes it too.
    QTest::keyClick(open.window.get(), Qt::Key_V, Qt::AltModifier);
    QTest::keyClick(open.window.get(), Qt::Key_O, Qt::AltModifier);
    // The shortcut's click comes after the button's animation.
    QTRY_COMPARE_WITH_TIMEOUT(open.page->openedDevice(), "EXAM_GENERATE",
                              10000);
    open.window.reset();
    const int32_t again = openDirectly("EXAM_GENERATE");
    QVERIFY2(again > 0, qPrintable(QString::number(again)));
    Mv_Close_Driver(again);
  }

  // Every control says what it is to a screen reader.
  void everyControlHasAnAccessibleName() {
    for (const char *device : {"EXAM_GENERATE", "EXAM_COUNTER"}) {
      TryWindow open(device);
      open.open();
      int checked = 0;
      for (QWidget *control : open.page->findChildren<QWidget *>()) {
        const bool isControl = qobject_cast<QAbstractButton *>(control) ||
                               qobject_cast<QComboBox *>(control) ||
                               qobject_cast<QAbstractSpinBox *>(control) ||
                               qobject_cast<QAbstractItemView *>(control);
        if (!isControl || partOfAControl(control))
          continue;
        QVERIFY2(!control->accessibleName().isEmpty(),
                 qPrintable(control->objectName() + " " +
                            control->metaObject()->className()));
        ++checked;
      }
      QVERIFY(checked > 5);
    }
  }
};

QTEST_MAIN(TestTryDevicePage)
#include "tst_trydevicepage.moc"
