// The files a user names to the card, met as a user meets them: a separate
// program started with MORVIK_VEZ01_CONFIG and MORVIK_VEZ01_JOURNAL naming a
// FIFO, a folder, a device node, a file that grows without end, and several
// programs writing one journal while some are killed.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "MvSim.h"
#include "morvik_vez01.h"

namespace {

struct Run {
  bool finished = false;
  QString out;
  QString err;
};

// Runs the probe program with these variables set (an empty value unsets
// one); a probe that has not ended within `timeoutMs` is killed.
Run runProbe(const QMap<QString, QString> &variables,
             const QStringList &arguments = {}, int timeoutMs = 20000) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("MORVIK_VEZ01_CONFIG"));
  environment.remove(QStringLiteral("MORVIK_VEZ01_JOURNAL"));
  for (auto it = variables.begin(); it != variables.end(); ++it)
    environment.insert(it.key(), it.value());
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(QStringLiteral(CARD_PROBE), arguments);
  Run run;
  run.finished = probe.waitForStarted() && probe.waitForFinished(timeoutMs);
  if (!run.finished) {
    probe.kill();
    probe.waitForFinished();
  }
  run.out = QString::fromUtf8(probe.readAllStandardOutput());
  run.err = QString::fromUtf8(probe.readAllStandardError());
  return run;
}

void writeFile(const QString &path, const std::string &text) {
  std::ofstream(path.toStdString()) << text;
}

QStringList readLines(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  QString text = QString::fromUtf8(file.readAll());
  if (text.endsWith('\n'))
    text.chop(1);
  return text.isEmpty() ? QStringList() : text.split('\n');
}

// Makes a character device node of our own (as /dev/zero or /dev/full are)
// in the test's folder; only root may.
bool makeNode(const QString &path, unsigned major, unsigned minor) {
  return ::mknod(path.toLocal8Bit().constData(), S_IFCHR | 0666,
                 makedev(major, minor)) == 0;
}

} // namespace

class CardFilesTest : public QObject {
  Q_OBJECT

private slots:
  // Only a regular file is read as the configuration; anything else is a
  // configuration error (code 24) that names the file, never a wait for
  // ever, a read without end or a silent fall-back to the built-in devices.
  void configurationMustBeARegularFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("endless device") << "zero"
                                    << "is not a regular file";
    QTest::newRow("unreadable memory") << "mem"
                                       << "cannot be read";
    QTest::newRow("missing") << "missing"
                             << "cannot be opened";
  }
  void configurationMustBeARegularFile() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("card.toml"));
    if (kind == "fifo")
      QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    else if (kind == "folder")
      QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("card.toml")));
    else if (kind == "zero" && !makeNode(path, 1, 5))
      QSKIP("making a device node needs root");
    else if (kind == "mem")
      path = QStringLiteral("/proc/self/mem");
    const Run run = runProbe({{"MORVIK_VEZ01_CONFIG", path}});
    QVERIFY2(run.finished, "the program hangs on its configuration");
    QVERIFY2(run.out.startsWith("open 24\n"), qPrintable(run.out));
    QVERIFY2(run.err.contains(path + ": " + reason), qPrintable(run.err));
    // The box's text names the file too.
    QVERIFY2(run.out.contains("text ") && run.out.contains(path),
             qPrintable(run.out));
  }

  // A journal that cannot be written is reported once, and the program
  // goes on without it; a FIFO never blocks it.
  void journalFailuresAreReportedOnceAndNeverBlock_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("missing folder") << "missing"
                                    << "cannot be opened";
    QTest::newRow("FIFO without reader") << "fifo"
                                         << "is not a regular file";
    QTest::newRow("FIFO with reader") << "fifo+reader"
                                      << "is not a regular file";
    QTest::newRow("full device") << "full"
                                 << "is not a regular file";
    QTest::newRow("proc file") << "proc"
                               << "is read-only";
  }
  void journalFailuresAreReportedOnceAndNeverBlock() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("journal.txt"));
    int reader = -1;
    if (kind == "folder") {
      QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("journal.txt")));
    } else if (kind == "missing") {
      path = dir.filePath(QStringLiteral("none/journal.txt"));
    } else if (kind.startsWith("fifo")) {
      QCOMPARE(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
      if (kind == "fifo+reader")
        reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    } else if (kind == "full" && !makeNode(path, 1, 7)) {
      QSKIP("making a device node needs root");
    } else if (kind == "proc") {
      path = QStringLiteral("/proc/version");
    }
    const Run run = runProbe({{"MORVIK_VEZ01_JOURNAL", path}});
    if (reader >= 0)
      ::close(reader);
    QVERIFY2(run.finished, "the program blocks on its journal");
    QVERIFY2(run.out.startsWith("open 0\n"), qPrintable(run.out));
    const QString warning = "morvik_vez01: journal " + path + ": " + reason;
    QVERIFY2(run.err.contains(warning), qPrintable(run.err));
    QCOMPARE(run.err.count("morvik_vez01: journal"), 1);
  }

  // Each run starts with a header line; a call that a fault rule failed or
  // an override changed is marked; codes are named. The journal is written
  // even when the configuration is refused.
  void journalLinesTellScriptedResultsFromRealOnes() {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("card.toml"));
    const QString journal = dir.filePath(QStringLiteral("journal.txt"));
    writeFile(config, "[[fault]]\noperation = \"Mv_Init_Driver\"\ncall = 1\n"
                      "code = 13\n\n[[override]]\n"
                      "operation = \"Mv_Driver_Version\"\ncall = 2\n"
                      "out = \"outVersion\"\nvalue = 7\n");
    Run run = runProbe(
        {{"MORVIK_VEZ01_CONFIG", config}, {"MORVIK_VEZ01_JOURNAL", journal}});
    QVERIFY(run.finished);
    QStringList lines = readLines(journal);
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join('\n')));
    QVERIFY2(QRegularExpression("^# morvik_vez01 journal: program card_probe, "
                                "process \\d+, \\d{4}-\\d\\d-\\d\\d "
                                "\\d\\d:\\d\\d:\\d\\d UTC, configuration " +
                                QRegularExpression::escape(config) + "$")
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    // The probe: a failed open, the error's text, three versions.
    QCOMPARE(lines.size(), 6);
    QVERIFY2(lines[1].contains("Mv_Init_Driver(deviceName=\"EXAM_COUNTER\") = "
                               "13 (underrun) [fault]"),
             qPrintable(lines[1]));
    QVERIFY2(lines[4].contains("Mv_Driver_Version() = 0 outVersion=7 "
                               "[override outVersion]"),
             qPrintable(lines[4]));
    for (int real : {2, 3, 5})
      QVERIFY2(!lines[real].contains('['), qPrintable(lines[real]));

    // A refused configuration: the run is still journalled, with the reason.
    writeFile(config, "[card]\nspeed = 0\n");
    run = runProbe(
        {{"MORVIK_VEZ01_CONFIG", config}, {"MORVIK_VEZ01_JOURNAL", journal}});
    lines = readLines(journal);
    const int header = static_cast<int>(
        lines.lastIndexOf(QRegularExpression("^# morvik_vez01 journal: .*")));
    QVERIFY(header > 0);
    QVERIFY2(lines[header].contains("configuration refused: " + config +
                                    ":2: card.speed"),
             qPrintable(lines[header]));
    QVERIFY2(lines[header + 1].contains("Mv_Init_Driver(deviceName="
                                        "\"EXAM_COUNTER\") = 24 "
                                        "(configuration)"),
             qPrintable(lines[header + 1]));
  }

  // Programs appending to one journal at once, some of them killed while
  // they write: every line of the file is whole.
  void concurrentAndKilledProgramsNeverCutALine() {
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("journal.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MORVIK_VEZ01_CONFIG"));
    environment.insert(QStringLiteral("MORVIK_VEZ01_JOURNAL"), journal);
    std::vector<std::unique_ptr<QProcess>> probes;
    for (int i = 0; i < 6; ++i) {
      auto probe = std::make_unique<QProcess>();
      probe->setProcessEnvironment(environment);
      probe->start(QStringLiteral(CARD_PROBE),
                   {QStringLiteral("EXAM_COUNTER"), QStringLiteral("100000")});
      QVERIFY(probe->waitForStarted());
      probes.push_back(std::move(probe));
    }
    // Kill half of them while they write.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(journal).size() > 100000; },
                            20000));
    for (int i = 0; i < 6; i += 2)
      ::kill(static_cast<pid_t>(probes[i]->processId()), SIGKILL);
    for (auto &probe : probes)
      QVERIFY(probe->waitForFinished(60000));
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.endsWith('\n'));
    const QRegularExpression whole(
        "^(# morvik_vez01 journal: .*|\\d+ \\d+\\.\\d{6} t\\d+ Mv_\\w+\\(.*\\) "
        "= -?\\d+.*)$");
    int count = 0;
    for (const QByteArray &line : text.split('\n')) {
      if (line.isEmpty())
        continue;
      ++count;
      QVERIFY2(whole.match(QString::fromUtf8(line)).hasMatch(),
               line.constData());
      // Two lines run together would hold a second call.
      if (!line.startsWith('#'))
        QCOMPARE(line.count(" = "), 1);
    }
    QVERIFY(count > 1000);
  }

  // The journal is kept in memory only when asked: not for a program, a
  // bounded number of entries with [card] memory_journal.
  void memoryJournalOnlyWhenAsked() {
    Run run =
        runProbe({}, {QStringLiteral("EXAM_COUNTER"), QStringLiteral("1000")});
    QVERIFY(run.finished);
    QVERIFY2(run.out.endsWith("memory 0\n"), qPrintable(run.out));

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("card.toml"));
    writeFile(config, "[card]\nmemory_journal = 50\n");
    run = runProbe({{"MORVIK_VEZ01_CONFIG", config}},
                   {QStringLiteral("EXAM_COUNTER"), QStringLiteral("1000")});
    QVERIFY2(run.out.endsWith("memory 50\n"), qPrintable(run.out));

    // The scripting interface turns it on when it resets the card, unless
    // the configuration it resets to says how many calls to keep.
    mvsim::reset();
    uint32_t version = 0;
    Mv_Driver_Version(&version);
    QCOMPARE(mvsim::journal().size(), size_t(1));
    mvsim::reset("[card]\nmemory_journal = 0\n");
    Mv_Driver_Version(&version);
    QCOMPARE(mvsim::journal().size(), size_t(0));
    mvsim::reset();
  }
};

QTEST_GUILESS_MAIN(CardFilesTest)
#include "tst_card_files.moc"
