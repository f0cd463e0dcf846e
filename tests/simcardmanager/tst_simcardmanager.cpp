// The administration window's devices page, driven with the keyboard and
// the mouse: what it writes the library of another process opens, the
// user's comments stay, and a concurrent simcardadmin change is kept.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "DevicesPage.h"
#include "ManagerWindow.h"
#include "MvSim.h"
#include "SettingsPage.h"
#include "TryDevicePage.h"
#include "WrappedLabel.h"
#include "morvik_vez01_sim.h"

namespace {

// The comments before and beside the device header let the tests notice when a rewrite drops the
// user's text. There is no [card] table, so a test that sets the speed also has the table added.
const QByteArray kOriginal = "# the lab's card\n"
                             "[[device]] # scope\n"
                             "name = \"SCOPE\"\n"
                             "type = \"MV-MF01\"\n";

// The status starts at -1 so that a command that did not finish cannot be mistaken for one that
// exited with 0.
struct AdminRun {
  int status = -1;
  QString out;
  QString err;
};

// Waiting here does not run the window's event loop, so a change the command makes to the file is
// noticed by an open window only once the test processes events again.
AdminRun simcardadmin(const QStringList &arguments) {
  QProcess process;
  process.start(SIMCARDADMIN, arguments);
  // A command that cannot start or runs past 60 seconds gives the default result, whose status of
  // -1 fails a comparison with 0.
  if (!process.waitForFinished(60000))
    return {};
  return {process.exitCode(),
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// of its content.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window on a temporary file, shown, with its controls.
struct OpenWindow {
  // A null `content` writes no file: the window starts from the built-in
  // configuration, and its first change creates the file and its folder.
  explicit OpenWindow(const QByteArray &content = kOriginal,
                      const QString &device = {})
      : path(dir.filePath(content.isNull() ? "new/simcard.toml"
                                           : "simcard.toml")) {
    // Null and empty content differ: a null array leaves both the file and its folder "new"
    // absent, while an empty but non-null one would write an empty file.
    QFile file(path);
    if (!content.isNull() && file.open(QIODevice::WriteOnly))
      file.write(content);
    // Closing flushes the buffered content to disk; the window built next would otherwise load an
    // incomplete file.
    file.close();
    window = std::make_unique<ManagerWindow>(path.toStdString(), device);
    window->show();
    page = window->devicesPage();
  }
  // The search covers the devices page alone; controls of the settings page are reached through
  // setting().
  template <class T> T *find(const char *name) const {
    return page->findChild<T *>(name);
  }
  // Each entry joins the name in column 0 with the text in column 3, which tells where the device
  // comes from, as in "SCOPE soubor" for one in the file and "EXAM_COUNTER vestavěná" for a
  // built-in one.
  QStringList deviceNames() const {
    auto *table = find<QTableWidget>("Zaregistrovaná zařízení");
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
      names << table->item(row, 0)->text() + " " + table->item(row, 3)->text();
    return names;
  }
  // The name goes in as key presses and the button gets a real click, so the window's own checks
  // run as they do for a user, and a disabled button ignores the click.
  void add(const QString &name, const QString &type) const {
    auto *edit = find<QLineEdit>("name");
    edit->clear();
    QTest::keyClicks(edit, name);
    find<QComboBox>("type")->setCurrentText(type);
    QTest::mouseClick(find<QPushButton>("add"), Qt::LeftButton);
  }
  QString status() const { return find<QLabel>("status")->text(); }

  // The settings page's controls, named by the key they set.
  template <class T> T *setting(const QString &name) const {
    // Pages are built lazily, so a test about whether the settings page exists yet has to search
    // the window with findChild instead of coming through here.
    return window->settingsPage()->findChild<T *>(name);
  }
  // An empty text sends no keys and just clears the field, which is how a test returns a value to
  // its default.
  void type(const QString &key, const QString &text) const {
    auto *edit = setting<QLineEdit>(key);
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // The value is matched against the item's data, not the text shown. An unknown value gives index
  // -1, which leaves nothing chosen.
  void choose(const QString &key, const QString &value) const {
    auto *combo = setting<QComboBox>(key);
    combo->setCurrentIndex(combo->findData(value));
  }
  // A label on a tab that is not shown counts as invisible, so this answers "no problem" unless
  // the settings tab is the current one. A test that expects a problem must switch to it first.
  QString problem(const QString &key) const {
    auto *label = setting<QLabel>(key + ".problem");
    return label->isVisible() ? label->text() : QString();
  }
  // The answer is read right after the click, so saving has to finish within it. If the button is
  // disabled the click does nothing and the text returned is whatever stood there before.
  QString save() const {
    QTest::mouseClick(setting<QPushButton>("save"), Qt::LeftButton);
    return setting<QLabel>("settingsStatus")->text();
  }

  // The order of these members matters: path is computed from dir, so dir must be declared first,
  // and destruction in reverse order takes the window down before the folder it works on is
  // deleted. The page pointer refers to a part of the window and is valid only as long as it.
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<ManagerWindow> window;
  DevicesPage *page = nullptr;
};

} // namespace

// The tests drive a real ManagerWindow through OpenWindow and judge the result from outside it, by
// reading the file's bytes or by running simcardadmin as a separate process. Changes made by that
// process reach the window through its event loop, so tests that depend on them wait with the QTRY
// macros. Each test opens its own window on its own temporary folder, so they share no file.
class TestSimcardManager : public QObject {
  Q_OBJECT

private slots:
  // QTest calls this after each test function and after each data row, including failed ones, so
  // library state does not carry over to the next.
  void cleanup() { mvsim::reset(); }

  // The selectable wrapped label answers the heights a plain one does,
  // again after its text or font changes.
  void wrappedLabelAnswersLikeAPlainLabel() {
    WrappedLabel wrapped;
    QLabel plain;
    plain.setWordWrap(true);
    plain.setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString longText = QStringLiteral(
        "Soubor nastavení: /home/uživatel/.config/morvik_vez01/"
        "simcard.toml (zapisovatelný, poslední změna před chvílí)");
    // Both labels live through the whole loop and take the texts in turn, so a height remembered
    // for an earlier text would show as a difference.
    for (const QString &text :
         {longText, QStringLiteral("krátký"), longText + longText}) {
      for (QLabel *label : {static_cast<QLabel *>(&wrapped), &plain})
        label->setText(text);
      // The widths 120 and 40 come back after others were asked for, so an answer kept for a width
      // must belong to that width and not to the last one measured.
      for (int width : {40, 120, 300, 120, 40, 900})
        QCOMPARE(wrapped.heightForWidth(width), plain.heightForWidth(width));
    }
    // The text stays the same while the font grows, and 120 was already asked for with the old
    // font, so a height kept across the font change would be too small.
    QFont large = wrapped.font();
    large.setPixelSize(30);
    wrapped.setFont(large);
    plain.setFont(large);
    QCOMPARE(wrapped.heightForWidth(120), plain.heightForWidth(120));
  }

  void aDeviceAddedInTheWindowOpensInAnotherProcess() {
    OpenWindow open;
    QVERIFY(open.deviceNames().contains("SCOPE soubor"));
    // Having a configuration file does not hide the built-in devices; both kinds are listed side
    // by side.
    QVERIFY(open.deviceNames().contains("EXAM_COUNTER vestavěná"));
    open.add("LAB_COUNTER", "MV-CT24");
    QVERIFY2(open.status().contains("je zaregistrováno"),
             qPrintable(open.status()));
    QVERIFY(open.deviceNames().contains("LAB_COUNTER soubor"));
    const AdminRun check = simcardadmin({"check", open.path});
    QVERIFY2(check.status == 0, qPrintable(check.err));
    QVERIFY(simcardadmin({"--config", open.path, "devices"})
                .out.contains("LAB_COUNTER"));
    // The file must still begin with the original bytes, so the new device is added after them and
    // nothing before it is reformatted.
    QVERIFY(readAll(open.path).startsWith(kOriginal));
  }

  // The devices' columns are as wide as Qt's own fit to their contents
  // makes them, all rows considered: the widest name is neither the
  // longest nor among the first thousand rows.
  void theDevicesColumnsFitTheirWidestText() {
    // The name at index 1050 has 10 wide letters while its neighbours have 16 narrow characters,
    // so choosing the longest string by its length would measure the wrong row.
    QByteArray content;
    for (int i = 0; i < 1100; ++i)
      content += "[[device]]\nname = \"" +
                 (i == 1050 ? QByteArray("WWWWWWWWWW")
                            : "iiiiiiiiiiii" + QByteArray::number(i)) +
                 "\"\ntype = \"MV-MF01\"\n";
    OpenWindow open(content);
    auto *table = open.find<QTableWidget>("Zaregistrovaná zařízení");
    // These are the 1100 devices of the file and two that are not in it, the built-in EXAM_COUNTER
    // being one.
    QCOMPARE(table->rowCount(), 1102);
    // The window's own widths are saved first because the refit below overwrites them.
    QList<int> widths;
    for (int column = 0; column < table->columnCount(); ++column)
      widths << table->columnWidth(column);
    // Qt measures only the first 1000 rows by default; -1 makes it consider every row, so the fit
    // below is the exact one to compare with.
    table->horizontalHeader()->setResizeContentsPrecision(-1);
    table->resizeColumnsToContents();
    // The last column is left out because it is stretched to fill the table, so its width does not
    // follow from its contents.
    for (int column = 0; column < table->columnCount() - 1; ++column)
      QCOMPARE(widths[column], table->columnWidth(column));
    QVERIFY(widths[0] >
            table->fontMetrics().horizontalAdvance("iiiiiiiiiiii1099"));
  }

  // The same refusals as simcardadmin, with their reason in the window.
  void refusalsAreShownWithTheirReason() {
    OpenWindow open;
    auto *add = open.find<QPushButton>("add");
    // The text is set directly because a typed Tab key would move the focus instead of entering
    // the character.
    open.find<QLineEdit>("name")->setText("BAD\tNAME");
    QVERIFY(!open.find<QLabel>("nameProblem")->text().isEmpty());
    QVERIFY(!add->isEnabled());
    // This name is well formed, so the field itself has nothing to object to; the clash with the
    // existing SCOPE is reported in the status line once the addition is tried.
    open.add("SCOPE", "MV-CT24");
    QVERIFY2(open.status().contains("je už zaregistrováno pro typ MV-MF01"),
             qPrintable(open.status()));
    // Neither refusal may touch the file, not even to rewrite it with equal meaning, so the bytes
    // are compared.
    QCOMPARE(readAll(open.path), kOriginal);
  }

  void renameChangeTypeAndRemove() {
    // The device named at the start is already selected, so the buttons below act on it without a
    // row being clicked. It also has to stay selected after the rename, because the type change
    // that follows does not select it again.
    OpenWindow open(kOriginal, "SCOPE");
    open.find<QLineEdit>("name")->setText("BENCH");
    QTest::mouseClick(open.find<QPushButton>("rename"), Qt::LeftButton);
    QVERIFY2(open.deviceNames().contains("BENCH soubor"),
             qPrintable(open.status()));
    open.find<QComboBox>("type")->setCurrentText("MV-CT24");
    QTest::mouseClick(open.find<QPushButton>("changeType"), Qt::LeftButton);
    // The pattern allows several spaces because the command pads its columns.
    QVERIFY2(simcardadmin({"--config", open.path, "devices"})
                 .out.contains(QRegularExpression("BENCH +MV-CT24")),
             qPrintable(open.status()));
    // The comment sits on the header line of the device's table, so both changes must edit the
    // values in place and not write the table anew.
    QVERIFY(readAll(open.path).contains("[[device]] # scope\n"));
    QTest::mouseClick(open.find<QPushButton>("remove"), Qt::LeftButton);
    QVERIFY(!open.deviceNames().join(' ').contains("BENCH"));
    // The only device of the file has just been removed, and what is left must still be a
    // configuration the library accepts.
    QCOMPARE(simcardadmin({"check", open.path}).status, 0);
  }

  // simcardadmin changes the file while the window is open: the window
  // shows it, and its own next change keeps it.
  void aConcurrentSimcardadminChangeIsKept() {
    OpenWindow open;
    QCOMPARE(simcardadmin({"--config", open.path, "add", "OUTSIDE", "MV-CT24"})
                 .status,
             0);
    // Waiting this way runs the event loop, which the window needs to learn of the change. It ends
    // as soon as the device appears; 20 seconds is only the limit.
    QTRY_VERIFY_WITH_TIMEOUT(open.deviceNames().contains("OUTSIDE soubor"),
                             20000);
    // This time nothing waits for the window to notice. The addition follows at once, so it must
    // build on the file as it is on disk, or speed = 7 would be lost.
    QCOMPARE(simcardadmin({"--config", open.path, "speed", "7"}).status, 0);
    open.add("INSIDE", "MV-MF01");
    const QByteArray text = readAll(open.path);
    QVERIFY(text.contains("name = \"OUTSIDE\""));
    QVERIFY(text.contains("name = \"INSIDE\""));
    QVERIFY(text.contains("speed = 7"));
    QVERIFY(text.startsWith("# the lab's card\n"));
  }

  // The device's settings, saved through the transaction, are what
  // simcardadmin (another process, through the library) reads back; the
  // user's comments stay.
  void settingsAreSavedAndReadByTheLibrary() {
    OpenWindow open(kOriginal, "SCOPE");
    QVERIFY(open.window->settingsPage()->selectDevice("SCOPE"));
    open.choose("input.kind", "constant");
    open.type("input.offset", "1234");
    open.type("dio.1", "constant 0x5A");
    // The speed belongs to the card and not to SCOPE, yet it is saved by the same click as the
    // device's values.
    open.type("card.speed", "60");
    QVERIFY(open.window->settingsPage()->hasUnsavedChanges());
    const QString status = open.save();
    QVERIFY2(status.contains("je uloženo"), qPrintable(status));
    QVERIFY(!open.window->settingsPage()->hasUnsavedChanges());
    const AdminRun shown =
        simcardadmin({"--config", open.path, "show", "SCOPE"});
    QVERIFY2(shown.status == 0, qPrintable(shown.err));
    // The line ends and the space after 60 are part of the match, so that 12345 or 600 would not
    // pass for 1234 or 60.
    for (const char *line : {"input.kind = constant\n", "input.offset = 1234\n",
                             "dio.1 = constant 0x5A\n", "speed = 60 "})
      QVERIFY2(shown.out.contains(line), qPrintable(shown.out));
    QVERIFY2(
        readAll(open.path).startsWith("# the lab's card\n[[device]] # scope\n"),
        readAll(open.path).constData());

    QCOMPARE(simcardadmin({"check", open.path}).status, 0);

    // Emptied, a value returns to its default and leaves the file.
    open.type("input.offset", "");
    // The status may still show the same words from the first save, so the file's content below is
    // the real proof.
    QVERIFY(open.save().contains("je uloženo"));
    // The bare word is searched, so the key is found whether it is written dotted or inside a
    // table of its own. It must be gone, not written with its default value.
    QVERIFY(!readAll(open.path).contains("offset"));
  }

  void valuesAreCheckedAsTyped_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem"); // empty: accepted
    QTest::newRow("amplitude -1") << "SCOPE"
                                  << "input.amplitude"
                                  << "-1"
                                  << "od 0 do 1000000";
    // The exponent form is read as 1000000, which is exactly the upper limit, so the limit itself
    // is allowed.
    QTest::newRow("amplitude 1e6") << "SCOPE"
                                   << "input.amplitude"
                                   << "1e6"
                                   << "";
    QTest::newRow("offset with a comma") << "SCOPE"
                                         << "input.offset"
                                         << "2,5"
                                         << "desetinnou tečkou";
    QTest::newRow("frequency 2e6") << "SCOPE"
                                   << "input.frequency"
                                   << "2000000"
                                   << "od 0 do 1000000";
    QTest::newRow("seed -1") << "SCOPE"
                             << "input.seed"
                             << "-1"
                             << "celé číslo";
    // The refusal has to name the forms that are accepted, port N among them, and not just say
    // that the text is wrong.
    QTest::newRow("wiring of another form") << "SCOPE"
                                            << "dio.2"
                                            << "wire 1"
                                            << "„port N“";
    QTest::newRow("wiring count") << "SCOPE"
                                  << "dio.2"
                                  << "count 10"
                                  << "";
    // Zero lies outside this range, which starts at 0.000001, whereas an amplitude or a frequency
    // may be 0.
    QTest::newRow("speed 0") << "SCOPE"
                             << "card.speed"
                             << "0"
                             << "od 0.000001 do 1000000";
    QTest::newRow("gate 0 ms") << "EXAM_COUNTER"
                               << "gate_period_ms"
                               << "0"
                               << "od 1 do 3600000";
    // The text is read as 2000000000, twice the limit of 1000000000.
    QTest::newRow("rate 2e9") << "EXAM_COUNTER"
                              << "counter_rate.3"
                              << "2e9"
                              << "od 0 do 1000000000";
    QTest::newRow("queue 5") << "EXAM_COUNTER"
                             << "irq_queue"
                             << "5"
                             << "";
  }
  void valuesAreCheckedAsTyped() {
    QFETCH(QString, device);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QString, problem);
    OpenWindow open;
    QVERIFY(open.window->settingsPage()->selectDevice(device));
    // The settings tab must be the current one before anything is typed, since problem() reads a
    // hidden label as no problem.
    open.window->findChild<QTabWidget *>("pages")->setCurrentIndex(1);
    open.type(key, text);
    if (problem.isEmpty())
      QVERIFY2(open.problem(key).isEmpty(), qPrintable(open.problem(key)));
    else
      QVERIFY2(open.problem(key).contains(problem),
               qPrintable(open.problem(key)));
    // One bad value is enough to block saving, and a good one leaves the button enabled because
    // the typed text counts as a change.
    QCOMPARE(open.setting<QPushButton>("save")->isEnabled(), problem.isEmpty());
  }

  // A capture file named for the input's replay or a port's wire is
  // described under its field as the card reads it (files the card's own
  // recordings wrote, a CSV typed by hand, relative to the configuration's
  // folder), and one the card would refuse says why, with its line.
  void aChosenCaptureFileIsPreviewed_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    // The recording made below has 500 samples per channel at a rate of 2000 per second, hence 500
    // / 2000 = 0.250 s.
    QTest::newRow("session")
        << "input.path"
        << "rec.sr"
        << QStringList{"Soubor: 3 kanály (AI0, AI1, AI2)",
                       "500 vzorků na kanál", "délka 0,250 s"};
    // The four rows lie 0.001 s apart and each counts for a full step, so the length is 4 x 0.001
    // = 0.004 s and not the 0.003 s between the first and the last.
    QTest::newRow("csv") << "input.path"
                         << "hand.csv"
                         << QStringList{"2 kanály (AI0, AI1)",
                                        "4 vzorky na kanál", "délka 0,004 s"};
    // A plain list of numbers carries no times, so the preview has to say that the length is not
    // given.
    QTest::newRow("text") << "input.path"
                          << "codes.txt"
                          << QStringList{"1 kanál", "3 vzorky na kanál",
                                         "neuvádí"};
    QTest::newRow("missing column")
        << "input.path"
        << "bad.csv"
        << QStringList{"Karta tento soubor nepřehraje:", "bad.csv:3:"};
    // Opening a named pipe for reading normally blocks until something writes to it, so the
    // preview has to refuse it without hanging.
    QTest::newRow("fifo") << "input.path"
                          << "fifo.csv"
                          << QStringList{"Karta tento soubor nepřehraje:",
                                         "fifo.csv"};
    // The levels change at 0, 1000000 and 2000000, which makes three changes. The length runs to
    // the last of them, 0.002 s, although the recording is closed at 3000000.
    QTest::newRow("wire") << "dio.0"
                          << "file ports.vcd"
                          << QStringList{"Soubor: 8 úrovní (P0.0", "3 změny",
                                         "délka 0,002 s"};
    QTest::newRow("wire of an analog file")
        << "dio.0"
        << "file codes.txt"
        << QStringList{"Karta tento soubor nepřehraje:", "only a .vcd"};
  }
  void aChosenCaptureFileIsPreviewed() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    OpenWindow open;
    const QString folder = open.dir.path();
    char message[512] = "";
    MvSimRecording *rec =
        mvSimRecordSamples(QFile::encodeName(folder + "/rec.sr"), 3, 2000,
                           "AI0,AI1,AI2", -10, 10, message, sizeof message);
    QVERIFY2(rec, message);
    // The 500 passed below counts samples per channel, so the buffer needs 3 x 500 codes.
    std::vector<uint16_t> codes(3 * 500, 2048);
    QCOMPARE(mvSimRecordingAddSamples(rec, codes.data(), 500), MV_OK);
    QCOMPARE(mvSimRecordingClose(rec, 0), MV_OK);
    rec = mvSimRecordPorts(QFile::encodeName(folder + "/ports.vcd"), "SCOPE", 1,
                           8, message, sizeof message);
    QVERIFY2(rec, message);
    // The step number serves as the time, in units of 1000000, and as the level written, so each
    // of the three entries differs from the one before.
    for (uint32_t step = 0; step < 3; ++step)
      QCOMPARE(mvSimRecordingAddPorts(rec, step * 1000000, &step, 1), MV_OK);
    QCOMPARE(mvSimRecordingClose(rec, 3000000), MV_OK);
    // The file is closed when the lambda returns, so its content is on disk before the name is
    // typed into a field.
    const auto write = [&](const char *name, const QByteArray &content) {
      QFile file(folder + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    };
    write("hand.csv", "time,AI0,AI1\n0,0.5,1\n0.001,0.6,1.1\n0.002,0.7,1.2\n"
                      "0.003,0.8,1.3\n");
    write("bad.csv", "time,AI0,AI1\n0,0.5,1\n0.001,0.6\n");
    write("codes.txt", "0\n2048\n4095\n");
    QCOMPARE(::mkfifo(QFile::encodeName(folder + "/fifo.csv"), 0600), 0);

    QVERIFY(open.window->settingsPage()->selectDevice("SCOPE"));
    open.window->findChild<QTabWidget *>("pages")->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    // The label must exist but stay hidden while the field is empty, otherwise the wait below
    // would prove nothing.
    auto *preview = open.setting<QLabel>(key + ".preview");
    QVERIFY(preview && !preview->isVisible());
    open.type(key, text);
    // The preview may appear some time after the typing, so the test waits for it instead of
    // reading it at once.
    QTRY_VERIFY_WITH_TIMEOUT(preview->isVisible(), 5000);
    for (const QString &part : shown)
      QVERIFY2(preview->text().contains(part), qPrintable(preview->text()));
    // A screen reader has to get the same description as the eye.
    QCOMPARE(preview->accessibleDescription(), preview->text());
    open.type(key, "");
    QTRY_VERIFY(!preview->isVisible());
  }

  // Fault rules edited as a table: checked as typed by the card's schema
  // (an unknown operation too), written when sound.
  void faultRulesAreEditedAsATable() {
    OpenWindow open;
    auto *table = open.setting<QTableWidget>("faultRules");
    QTest::mouseClick(open.setting<QPushButton>("faultAdd"), Qt::LeftButton);
    QCOMPARE(table->rowCount(), 1);
    table->item(0, 0)->setText("Mv_Get_DI");
    // A code of 0 is refused, and the message counts rows from 1 while the table's index starts at
    // 0.
    table->item(0, 2)->setText("0");
    QVERIFY(
        open.setting<QLabel>("faultProblem")->text().contains("Řádek 1, code"));
    QVERIFY(!open.setting<QPushButton>("save")->isEnabled());
    // The code is made valid before the operation is spoiled, so the message can only be about the
    // operation.
    table->item(0, 2)->setText("13");
    table->item(0, 0)->setText("Mv_Nothing");
    QVERIFY2(open.setting<QLabel>("faultProblem")
                 ->text()
                 .contains("Řádek 1, operation"),
             qPrintable(open.setting<QLabel>("faultProblem")->text()));
    QVERIFY(!open.setting<QPushButton>("save")->isEnabled());
    QCOMPARE(readAll(open.path), kOriginal);
    // With both cells sound the rule can be saved although its call cell, column 1, was never
    // filled.
    table->item(0, 0)->setText("Mv_Get_DI");
    QString status = open.save();
    QVERIFY2(status.contains("je uloženo"), qPrintable(status));
    const QByteArray text = readAll(open.path);
    QVERIFY(text.contains("operation = \"Mv_Get_DI\""));
    QVERIFY(text.contains("code = 13"));
    QCOMPARE(simcardadmin({"check", open.path}).status, 0);
  }

  // The file changes on disk while the window is open: values the user
  // has not changed follow it; one the user changed too is a conflict the
  // user settles, and saving never overwrites unasked.
  // The settings and trial pages are built when their tabs are first
  // chosen (the tabs are there from the start); the settings page then
  // reads the file as it is, including changes made before it was built.
  void pagesAreBuiltWhenFirstShown() {
    OpenWindow open;
    auto *pages = open.window->findChild<QTabWidget *>("pages");
    QCOMPARE(pages->count(), 3);
    QCOMPARE(pages->tabText(1), QString("Na&stavení zařízení"));
    // The search goes through the window because it shows whether the page exists without asking
    // the window for it.
    QVERIFY(!open.window->findChild<SettingsPage *>());
    QVERIFY(!open.window->findChild<TryDevicePage *>());
    QCOMPARE(simcardadmin(
                 {"--config", open.path, "set", "SCOPE", "input.frequency=5"})
                 .status,
             0);
    // This gives the window a chance to handle the change while there is no settings page to
    // update, which it must survive.
    QApplication::processEvents(); // the watcher's reload, page not built

    pages->setCurrentIndex(1);
    auto *settings = open.window->findChild<SettingsPage *>();
    QVERIFY(settings && settings->isVisible());
    QVERIFY(settings->selectDevice("SCOPE"));
    QCOMPARE(open.setting<QLineEdit>("input.frequency")->text(), QString("5"));
    // Filling the fields from the file must not count as editing them.
    QVERIFY(!settings->hasUnsavedChanges());
    // Choosing one tab builds that page alone; the trial page still does not exist.
    QVERIFY(!open.window->findChild<TryDevicePage *>());

    pages->setCurrentIndex(2);
    auto *trial = open.window->findChild<TryDevicePage *>();
    QVERIFY(trial && trial->isVisible());
    QCOMPARE(open.window->tryDevicePage(), trial);
  }

  // The settings page's actions and their answer stay in view while its
  // values scroll: on the longest page (a counter device's 24 rates), with
  // a change typed deep down, and after saving.
  void settingsActionsAndTheirAnswerStayInView() {
    OpenWindow open(kOriginal, "EXAM_COUNTER");
    open.window->resize(900, 600);
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    // A widget cut off by a scroll area or the window's edge has a visible region smaller than its
    // own rectangle, so equality means that it is seen whole. Events are processed first so that
    // pending layout and scrolling are done.
    const auto inView = [&](const char *name) {
      auto *widget = open.setting<QWidget>(name);
      QApplication::processEvents();
      return widget->isVisible() &&
             widget->visibleRegion().boundingRect() == widget->rect();
    };
    auto *last = open.setting<QLineEdit>("counter_rate.23");
    // The focus is put on the last rate but one so that a real Tab key press moves it to the last;
    // that step makes the scroll area follow.
    open.setting<QLineEdit>("counter_rate.22")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // scrolls
    QCOMPARE(QApplication::focusWidget(), last);
    QTest::keyClicks(last, "500");
    // For the field itself it is enough that some part of it shows, whereas the buttons and the
    // answer must be seen whole.
    QTRY_VERIFY(!last->visibleRegion().isEmpty());
    QVERIFY(inView("save"));
    QVERIFY(open.setting<QPushButton>("save")->isEnabled());
    QVERIFY(inView("settingsDevice"));
    QVERIFY(open.save().contains("je uloženo"));
    QVERIFY(inView("settingsStatus"));
    QVERIFY(inView("save"));
  }

  // The tables fill their width, their last column stretched, and nothing
  // is cut with a horizontal scroll bar: at the start, after a change and
  // after the window is made narrower.
  void tablesKeepFillingTheirWidth() {
    OpenWindow open;
    open.window->resize(900, 600);
    auto *pages = open.window->findChild<QTabWidget *>("pages");
    pages->setCurrentIndex(1);
    // A rule is added so that the table on the settings page has a row when its turn comes.
    open.setting<QPushButton>("faultAdd")->click();
    pages->setCurrentIndex(0);
    QVERIFY(QTest::qWaitForWindowExposed(open.window.get()));
    const QList<QTableWidget *> tables = {
        open.find<QTableWidget>("Zaregistrovaná zařízení"),
        open.find<QTableWidget>("Typy zařízení"),
        open.window->settingsPage()->findChild<QTableWidget *>("faultRules")};
    // An empty string means that the layout is right; otherwise the text says what is wrong and
    // with which numbers, so a failed comparison prints the measurements.
    const auto fills = [&](const char *when) {
      for (QTableWidget *table : tables) {
        // Tables on a tab that is not current are skipped, as their layout may not be up to date.
        if (!table->isVisible())
          continue;
        QHeaderView *header = table->horizontalHeader();
        const int last = table->columnCount() - 1;
        // The right edge of the last column in the viewport's coordinates. Ending short of the
        // viewport leaves a gap, and a scroll bar with any range means that something is cut off.
        const int right =
            header->sectionViewportPosition(last) + header->sectionSize(last);
        if (right < table->viewport()->width() ||
            table->horizontalScrollBar()->maximum() > 0)
          return QString("%1 at %2: ends at %3 of %4, scrolls %5")
              .arg(table->objectName(), when)
              .arg(right)
              .arg(table->viewport()->width())
              .arg(table->horizontalScrollBar()->maximum());
      }
      // Each description whole in its row, wrapped at its column's width.
      QTableWidget *types = tables[1];
      const QFontMetrics metrics(types->font());
      for (int row = 0; row < types->rowCount(); ++row) {
        const QString text = types->item(row, 1)->text();
        // The rectangle is far taller than needed, so only its width limits the wrapping and the
        // result is the height the whole text takes.
        const int height =
            metrics
                .boundingRect(QRect(0, 0, types->columnWidth(1) - 8, 10000),
                              Qt::TextWordWrap, text)
                .height();
        if (height > types->rowHeight(row))
          return QString("%1 at %2: %3 px high in a row of %4")
              .arg(text, when)
              .arg(height)
              .arg(types->rowHeight(row));
      }
      return QString();
    };
    QTRY_COMPARE(fills("the start"), QString());
    open.add("BENCH", "MV-CT24");
    // As the user finds it a moment later, not once it happens to be right.
    QTest::qWait(300);
    // This is compared once and not retried, so a layout that only comes right later counts as a
    // failure.
    QCOMPARE(fills("an addition"), QString());
    open.window->resize(700, 600);
    QTRY_COMPARE(fills("a narrower window"), QString());
    // Widening is checked as well as narrowing, because columns that merely kept their widths
    // would leave a gap on the right.
    open.window->resize(1100, 600);
    QTRY_COMPARE(fills("a wider window"), QString());
    pages->setCurrentIndex(1);
    open.setting<QPushButton>("faultAdd")->click();
    // The devices page is hidden now, so the width check covers the rules table alone, while the
    // descriptions are still measured in their rows.
    QTRY_COMPARE(fills("the rules"), QString());
  }

  // A device added in the window or by simcardadmin, to a file or to the
  // built-in configuration, is offered on the settings page already shown;
  // the settings and trial pages start at the device chosen on the devices
  // page.
  void aDeviceAddedAnywhereIsOfferedOnEveryPage_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("inWindow");
    QTest::newRow("window, file") << kOriginal << true;
    // A null array makes OpenWindow write no file, so adding the device also has to create the
    // file and its folder.
    QTest::newRow("window, no file") << QByteArray() << true;
    QTest::newRow("simcardadmin, file") << kOriginal << false;
    QTest::newRow("simcardadmin, no file") << QByteArray() << false;
  }
  void aDeviceAddedAnywhereIsOfferedOnEveryPage() {
    QFETCH(QByteArray, content);
    QFETCH(bool, inWindow);
    OpenWindow open(content);
    auto *pages = open.window->findChild<QTabWidget *>("pages");
    // Going to the settings tab and back builds that page before the device exists, so the new
    // device must reach a list that is already filled.
    pages->setCurrentIndex(1);
    pages->setCurrentIndex(0);
    if (inWindow)
      open.add("BENCH", "MV-CT24");
    else
      QCOMPARE(simcardadmin({"--config", open.path, "add", "BENCH", "MV-CT24"})
                   .status,
               0);
    auto *offered = open.setting<QComboBox>("settingsDevice");
    QTRY_VERIFY_WITH_TIMEOUT(offered->findData("BENCH") >= 0, 20000);
    // The choice is made on the devices page while it is the current one; the other two pages have
    // to take it over when their tabs are opened.
    QVERIFY(open.page->selectDevice("BENCH"));
    pages->setCurrentIndex(1);
    QCOMPARE(offered->currentData().toString(), QString("BENCH"));
    // BENCH is a counter, so a visible rate field shows that the page's fields switched with the
    // device and not only the name in the list.
    QVERIFY(open.setting<QLineEdit>("counter_rate.0")->isVisible());
    pages->setCurrentIndex(2);
    QCOMPARE(open.window->tryDevicePage()
                 ->findChild<QComboBox *>("tryDevice")
                 ->currentText(),
             QString("BENCH"));
  }

  // A device named at the start shows its settings at once.
  void aDeviceNamedAtStartShowsItsSettings() {
    OpenWindow open(kOriginal, "SCOPE");
    auto *pages = open.window->findChild<QTabWidget *>("pages");
    // No tab is chosen by the test, so the window itself must have opened the settings page and
    // built it.
    QCOMPARE(pages->currentIndex(), 1);
    auto *settings = open.window->findChild<SettingsPage *>();
    QVERIFY(settings && settings->isVisible());
    QVERIFY(open.setting<QLineEdit>("input.frequency")->isVisible());
  }

  // The offset is typed but not saved while simcardadmin first changes another key and then the
  // same one. Only the second is a conflict: the user has 100, the file 7, and neither may replace
  // the other until a button is pressed.
  void aFileChangedOnDiskIsReloadedOrTheConflictShown() {
    OpenWindow open(kOriginal, "SCOPE");
    QVERIFY(open.window->settingsPage()->selectDevice("SCOPE"));
    open.type("input.offset", "100");
    QCOMPARE(simcardadmin(
                 {"--config", open.path, "set", "SCOPE", "input.frequency=5"})
                 .status,
             0);
    QTRY_COMPARE_WITH_TIMEOUT(
        open.setting<QLineEdit>("input.frequency")->text(), QString("5"),
        20000);
    QVERIFY(!open.window->settingsPage()->hasConflict());
    // The reload must take over the frequency without discarding the offset still waiting to be
    // saved.
    QCOMPARE(open.setting<QLineEdit>("input.offset")->text(), QString("100"));

    QCOMPARE(
        simcardadmin({"--config", open.path, "set", "SCOPE", "input.offset=7"})
            .status,
        0);
    QTRY_VERIFY_WITH_TIMEOUT(open.window->settingsPage()->hasConflict(), 20000);
    // Saving is blocked while the conflict stands, so the file's 7 cannot be overwritten by
    // accident.
    QVERIFY(!open.setting<QPushButton>("save")->isEnabled());
    QVERIFY(open.setting<QLabel>("conflict")->text().contains("input.offset"));
    // Keeping the user's value settles the conflict but writes nothing by itself; the save that
    // follows puts 100 in place of 7 and leaves the frequency of 5 alone.
    QTest::mouseClick(open.setting<QPushButton>("keepMine"), Qt::LeftButton);
    QVERIFY(open.save().contains("je uloženo"));
    QString shown = simcardadmin({"--config", open.path, "show", "SCOPE"}).out;
    QVERIFY2(shown.contains("input.offset = 100\n") &&
                 shown.contains("input.frequency = 5\n"),
             qPrintable(shown));

    // Settled the other way: the file's value replaces the user's.
    open.type("input.offset", "200");
    QCOMPARE(
        simcardadmin({"--config", open.path, "set", "SCOPE", "input.offset=9"})
            .status,
        0);
    QTRY_VERIFY_WITH_TIMEOUT(open.window->settingsPage()->hasConflict(), 20000);
    QTest::mouseClick(open.setting<QPushButton>("reloadFile"), Qt::LeftButton);
    QCOMPARE(open.setting<QLineEdit>("input.offset")->text(), QString("9"));
    // The field now equals the file, so the discarded 200 must not linger as an unsaved change.
    QVERIFY(!open.window->settingsPage()->hasUnsavedChanges());
  }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestSimcardManager)
#include "tst_simcardmanager.moc"
