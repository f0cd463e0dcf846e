// The administration window's devices page, driven with the keyboard and
// the mouse: what it writes the library of another process opens, the
// user's comments stay, and a concurrent simcardadmin change is kept.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "DevicesPage.h"
#include "ManagerWindow.h"
#include "simcard_control.h"

namespace {

const QByteArray kOriginal = "# the lab's card\n"
                             "[[device]] # scope\n"
                             "name = \"SCOPE\"\n"
                             "type = \"MV-MF01\"\n";

struct AdminRun {
  int status = -1;
  QString out;
  QString err;
};

AdminRun simcardadmin(const QStringList &arguments) {
  QProcess process;
  process.start(SIMCARDADMIN, arguments);
  if (!process.waitForFinished(60000))
    return {};
  return {process.exitCode(),
          QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window on a temporary file, shown, with its controls.
struct OpenWindow {
  explicit OpenWindow(const QByteArray &content = kOriginal,
                      const QString &device = {})
      : path(dir.filePath("simcard.toml")) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
      file.write(content);
    file.close();
    window = std::make_unique<ManagerWindow>(path.toStdString(), device);
    window->show();
    page = window->devicesPage();
  }
  template <class T> T *find(const char *name) const {
    return page->findChild<T *>(name);
  }
  QStringList deviceNames() const {
    auto *table = find<QTableWidget>("Zaregistrovaná zařízení");
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
      names << table->item(row, 0)->text() + " " + table->item(row, 3)->text();
    return names;
  }
  void add(const QString &name, const QString &type) const {
    auto *edit = find<QLineEdit>("name");
    edit->clear();
    QTest::keyClicks(edit, name);
    find<QComboBox>("type")->setCurrentText(type);
    QTest::mouseClick(find<QPushButton>("add"), Qt::LeftButton);
  }
  QString status() const { return find<QLabel>("status")->text(); }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<ManagerWindow> window;
  DevicesPage *page = nullptr;
};

} // namespace

class TestSimcardManager : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { simcard::control::reset(); }

  void aDeviceAddedInTheWindowOpensInAnotherProcess() {
    OpenWindow open;
    QVERIFY(open.deviceNames().contains("SCOPE soubor"));
    QVERIFY(open.deviceNames().contains("EXAM_COUNTER vestavěná"));
    open.add("LAB_COUNTER", "MV-CT24");
    QVERIFY2(open.status().contains("je zaregistrováno"),
             qPrintable(open.status()));
    QVERIFY(open.deviceNames().contains("LAB_COUNTER soubor"));
    const AdminRun check = simcardadmin({"check", open.path});
    QVERIFY2(check.status == 0, qPrintable(check.err));
    QVERIFY(simcardadmin({"--config", open.path, "devices"})
                .out.contains("LAB_COUNTER"));
    QVERIFY(readAll(open.path).startsWith(kOriginal));
  }

  // The same refusals as simcardadmin, with their reason in the window.
  void refusalsAreShownWithTheirReason() {
    OpenWindow open;
    auto *add = open.find<QPushButton>("add");
    open.find<QLineEdit>("name")->setText("BAD\tNAME");
    QVERIFY(!open.find<QLabel>("nameProblem")->text().isEmpty());
    QVERIFY(!add->isEnabled());
    open.add("SCOPE", "MV-CT24");
    QVERIFY2(open.status().contains("je už zaregistrováno pro typ MV-MF01"),
             qPrintable(open.status()));
    QCOMPARE(readAll(open.path), kOriginal);
  }

  void renameChangeTypeAndRemove() {
    OpenWindow open(kOriginal, "SCOPE");
    open.find<QLineEdit>("name")->setText("BENCH");
    QTest::mouseClick(open.find<QPushButton>("rename"), Qt::LeftButton);
    QVERIFY2(open.deviceNames().contains("BENCH soubor"),
             qPrintable(open.status()));
    open.find<QComboBox>("type")->setCurrentText("MV-CT24");
    QTest::mouseClick(open.find<QPushButton>("changeType"), Qt::LeftButton);
    QVERIFY2(simcardadmin({"--config", open.path, "devices"})
                 .out.contains(QRegularExpression("BENCH +MV-CT24")),
             qPrintable(open.status()));
    QVERIFY(readAll(open.path).contains("[[device]] # scope\n"));
    QTest::mouseClick(open.find<QPushButton>("remove"), Qt::LeftButton);
    QVERIFY(!open.deviceNames().join(' ').contains("BENCH"));
    QCOMPARE(simcardadmin({"check", open.path}).status, 0);
  }

  // simcardadmin changes the file while the window is open: the window
  // shows it, and its own next change keeps it.
  void aConcurrentSimcardadminChangeIsKept() {
    OpenWindow open;
    QCOMPARE(simcardadmin({"--config", open.path, "add", "OUTSIDE", "MV-CT24"})
                 .status,
             0);
    QTRY_VERIFY_WITH_TIMEOUT(open.deviceNames().contains("OUTSIDE soubor"),
                             20000);
    QCOMPARE(simcardadmin({"--config", open.path, "speed", "7"}).status, 0);
    open.add("INSIDE", "MV-MF01");
    const QByteArray text = readAll(open.path);
    QVERIFY(text.contains("name = \"OUTSIDE\""));
    QVERIFY(text.contains("name = \"INSIDE\""));
    QVERIFY(text.contains("speed = 7"));
    QVERIFY(text.startsWith("# the lab's card\n"));
  }
};

QTEST_MAIN(TestSimcardManager)
#include "tst_simcardmanager.moc"
