// The files a recording and the journal are pointed at, met as a user meets
// them: a program started with a configuration naming a FIFO, a device
// node, a folder, a link, a read-only file, a file of other content, the
// configuration or the journal itself, a WAV file of another format, one
// file for both streams, and a disk that fills up; and the administration
// command refusing such a file when it is set.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "../simcardmonitor/WavFile.h"
#include "morvik_vez01.h"

namespace {

// The probe plays and acquires at this rate for one second of the card's
// time: the output plays this many samples, the input acquires one more
// (the sample at the second's end).
constexpr uint32_t kProbeRate = 10000;
constexpr size_t kPlayed = kProbeRate;
constexpr size_t kAcquired = kProbeRate + 1;

struct Run {
  bool finished = false;
  QString out;
  QString err;
};

Run runProgram(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment,
               const std::function<void()> &inChild = {}) {
  QProcess process;
  process.setProcessEnvironment(environment);
  if (inChild)
    process.setChildProcessModifier(inChild);
  process.start(program, arguments);
  Run run;
  run.finished = process.waitForStarted() && process.waitForFinished(30000);
  if (!run.finished) {
    process.kill();
    process.waitForFinished();
  }
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QProcessEnvironment cardEnvironment(const QString &config) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("MORVIK_VEZ01_JOURNAL"));
  environment.insert(QStringLiteral("MORVIK_VEZ01_CONFIG"), config);
  return environment;
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The header of an empty 16-bit PCM WAV file.
QByteArray wavHeader(uint16_t channels, uint32_t rate) {
  QByteArray h(44, '\0');
  const auto put16 = [&](int at, uint16_t v) {
    qToLittleEndian<quint16>(v, h.data() + at);
  };
  const auto put32 = [&](int at, uint32_t v) {
    qToLittleEndian<quint32>(v, h.data() + at);
  };
  h.replace(0, 4, "RIFF");
  put32(4, 36);
  h.replace(8, 8, "WAVEfmt ");
  put32(16, 16);
  put16(20, 1);
  put16(22, channels);
  put32(24, rate);
  put32(28, rate * channels * 2);
  put16(32, static_cast<uint16_t>(channels * 2));
  put16(34, 16);
  h.replace(36, 4, "data");
  return h;
}

// What a file is, to see that nothing changed it: its kind, mode, size,
// and content when it is a regular file.
QByteArray fingerprint(const QString &path) {
  struct stat info {};
  if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
    return "missing";
  QByteArray print = QByteArray::number(info.st_mode) + ' ' +
                     QByteArray::number(qint64(info.st_size)) + ' ' +
                     QByteArray::number(qint64(info.st_rdev));
  if (S_ISREG(info.st_mode))
    print += ' ' + readFile(path);
  return print;
}

} // namespace

class RecordingFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  QString path(const QString &name) const { return dir_.filePath(name); }

  // A configuration of a virtual-clock card that records EXAM_GENERATE's
  // streams into these files (names relative to the configuration's folder;
  // an empty one: that stream is not recorded).
  QString configure(const QString &output, const QString &input = {},
                    const QString &journal = {}) {
    const QString config = path("card.toml");
    QByteArray text = "[card]\nclock = \"virtual\"\n";
    if (!journal.isEmpty())
      text += "journal = \"" + journal.toUtf8() + "\"\n";
    text += "\n[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n"
            "record = { ";
    if (!output.isEmpty())
      text += "output = \"" + output.toUtf8() + "\"";
    if (!input.isEmpty())
      text += QByteArray(output.isEmpty() ? "" : ", ") + "input = \"" +
              input.toUtf8() + "\"";
    text += " }\n";
    writeFile(config, text);
    return config;
  }

  Run record(const QString &config, const QStringList &arguments = {}) {
    return runProgram(QStringLiteral(RECORD_PROBE), arguments,
                      cardEnvironment(config));
  }

  // Makes what `kind` names at `target`; false when this user may not.
  bool make(const QString &kind, const QString &target) {
    const QByteArray name = target.toLocal8Bit();
    if (kind == "FIFO")
      return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == "character device")
      // A node of the null device, made in the test's own folder.
      return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == "block device")
      // A loop device number that no loop device uses.
      return ::mknod(name.constData(), S_IFBLK | 0666, makedev(7, 250)) == 0;
    if (kind == "folder")
      return QDir().mkdir(target);
    if (kind == "link") {
      writeFile(path("notes.txt"), "notes\n");
      return ::symlink("notes.txt", name.constData()) == 0;
    }
    if (kind == "link to a recording") {
      writeFile(path("elsewhere.wav"), wavHeader(1, kProbeRate));
      return ::symlink("elsewhere.wav", name.constData()) == 0;
    }
    if (kind == "read-only file") {
      writeFile(target, wavHeader(1, kProbeRate));
      return ::chmod(name.constData(), 0444) == 0;
    }
    if (kind == "file of other content")
      writeFile(target, "The only copy of my measurements.\n");
    return true;
  }

private slots:
  void init() { QVERIFY(dir_.isValid()); }
  void cleanup() {
    QDir(dir_.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir_.path()));
  }

  // A file the card must not record into is left exactly as it was, the
  // program is told once on standard error and goes on without that
  // recording; nothing ever waits on a FIFO.
  void unusableFilesAreLeftAsTheyAre_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "FIFO"
                          << "is not a regular file";
    QTest::newRow("character device") << "character device"
                                      << "is not a regular file";
    QTest::newRow("block device") << "block device"
                                  << "is not a regular file";
    QTest::newRow("folder") << "folder"
                            << "is a folder";
    QTest::newRow("link to another file") << "link"
                                          << "is a symbolic link";
    QTest::newRow("link to a recording") << "link to a recording"
                                         << "is a symbolic link";
    QTest::newRow("read-only file") << "read-only file"
                                    << "is read-only";
    QTest::newRow("file of other content") << "file of other content"
                                           << "holds no WAV file";
    QTest::newRow("missing folder")
        << "missing folder"
        << "cannot be opened: No such file or directory";
  }
  void unusableFilesAreLeftAsTheyAre() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString name =
        kind == "missing folder" ? "none/out.wav" : QStringLiteral("out.wav");
    const QString target = path(name);
    if (!make(kind, target))
      QSKIP("making this kind of file needs root");
    const QByteArray before = fingerprint(target);
    const QByteArray linked = fingerprint(path("elsewhere.wav"));
    const Run run = record(configure(name, "in.wav"));
    QVERIFY2(run.finished, "the program hangs on its recording file");
    QVERIFY2(run.out.contains("generate 0\n") && run.out.endsWith("done\n"),
             qPrintable(run.out));
    QCOMPARE(run.err.count("morvik_vez01:"), 1);
    QVERIFY2(run.err.contains("cannot record into " + target + ": " + reason),
             qPrintable(run.err));
    QCOMPARE(fingerprint(target), before);
    QCOMPARE(fingerprint(path("elsewhere.wav")), linked);
    QVERIFY(!QFile::exists(path("out-2.wav")));
    // The other stream is recorded as usual.
    const auto input = WavFile::read(path("in.wav"));
    QVERIFY(input);
    QCOMPARE(input->samples.size(), kAcquired);
  }

  // The configuration and the journal are never recorded over, whether the
  // name is the configuration's own or the journal's.
  void configurationAndJournalAreNeverRecordedOver() {
    const QString config = configure("card.toml", "journal.txt", "journal.txt");
    const QByteArray text = readFile(config);
    const Run run = record(config);
    QVERIFY2(run.out.endsWith("done\n"), qPrintable(run.out));
    QCOMPARE(readFile(config), text);
    QCOMPARE(run.err.count("morvik_vez01:"), 2);
    QVERIFY2(run.err.contains("cannot record into " + config +
                              ": holds no WAV file"),
             qPrintable(run.err));
    const QByteArray journal = readFile(path("journal.txt"));
    QVERIFY2(journal.startsWith("# morvik_vez01 journal:") &&
                 journal.contains("Mv_Close_Driver(h=1) = 0\n") &&
                 !journal.contains("RIFF"),
             journal.constData());
    // Both again: the second run's journal goes on in the same file.
    QVERIFY(record(config).out.endsWith("done\n"));
    QCOMPARE(readFile(config), text);
    QCOMPARE(readFile(path("journal.txt")).count("# morvik_vez01 journal:"), 2);
  }

  // The journal is only added to when it is a journal or empty: never a
  // user's file, a link, or a read-only file.
  void journalIsOnlyAddedToAJournal_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("file of other content") << "file of other content"
                                           << "holds something else";
    QTest::newRow("recording") << "recording"
                               << "holds something else";
    QTest::newRow("link") << "link"
                          << "is a symbolic link";
    QTest::newRow("read-only file") << "read-only file"
                                    << "is read-only";
  }
  void journalIsOnlyAddedToAJournal() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString target = path("journal.txt");
    if (kind == "recording")
      writeFile(target, wavHeader(1, kProbeRate));
    else
      QVERIFY(make(kind, target));
    const QByteArray before = fingerprint(target);
    const QByteArray linked = fingerprint(path("notes.txt"));
    const Run run = record(configure({}, {}, "journal.txt"));
    QVERIFY2(run.out.endsWith("done\n"), qPrintable(run.out));
    QCOMPARE(fingerprint(target), before);
    QCOMPARE(fingerprint(path("notes.txt")), linked);
    QCOMPARE(run.err.count("morvik_vez01:"), 1);
    QVERIFY2(run.err.contains("journal " + target + ": " + reason),
             qPrintable(run.err));
  }

  // A WAV file of the recording's format is recorded over; one of another
  // format is kept and the recording goes on in the next name.
  void anotherFormatGoesOnInTheNextFile_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("recorded");
    QTest::newRow("same format") << 1 << int(kProbeRate) << "out.wav";
    QTest::newRow("other rate") << 1 << 8000 << "out-2.wav";
    QTest::newRow("other channels") << 2 << int(kProbeRate) << "out-2.wav";
  }
  void anotherFormatGoesOnInTheNextFile() {
    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(QString, recorded);
    QByteArray old = wavHeader(uint16_t(channels), uint32_t(rate));
    writeFile(path("out.wav"), old);
    const Run run = record(configure("out.wav"));
    QVERIFY2(run.out.endsWith("done\n"), qPrintable(run.out));
    const auto wav = WavFile::read(path(recorded));
    QVERIFY(wav);
    QCOMPARE(wav->rate, kProbeRate);
    QCOMPARE(wav->samples.size(), kPlayed);
    if (recorded == "out.wav") {
      QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
      QCOMPARE(readFile(path("out.wav")), old);
      QVERIFY2(run.err.contains("recording into " + path(recorded) + ": " +
                                path("out.wav") +
                                " holds a WAV file of another format"),
               qPrintable(run.err));
    }
  }

  // Output and input named to one file: each still gets a file of its own,
  // never a mix of both.
  void twoStreamsNeverShareAFile() {
    const Run run = record(configure("both.wav", "both.wav"));
    QVERIFY2(run.out.endsWith("done\n"), qPrintable(run.out));
    QVERIFY2(run.err.contains("recording into " + path("both-2.wav") + ": " +
                              path("both.wav") +
                              " is being written by another recording"),
             qPrintable(run.err));
    const auto first = WavFile::read(path("both.wav"));
    const auto second = WavFile::read(path("both-2.wav"));
    QVERIFY(first && second);
    QCOMPARE(first->samples.size(), kPlayed);
    QCOMPARE(second->samples.size(), kAcquired);
  }

  // A write that fails (here past the program's file size limit, which the
  // kernel enforces as it does a full disk) ends the recording with a
  // message; the file is a valid WAV file of what was written before, and
  // the program goes on.
  void failedWriteEndsWithAValidFile() {
    constexpr int kLimit = 12345;
    const Run run =
        record(configure("out.wav"), {"1", "10", QString::number(kLimit)});
    QVERIFY2(run.out.contains("stop 0 0\n") && run.out.endsWith("done\n"),
             qPrintable(run.out));
    const auto wav = WavFile::read(path("out.wav"));
    QVERIFY2(wav, "the recording is no valid WAV file");
    QVERIFY(44 + 2 * wav->samples.size() <= size_t{kLimit});
    // What was written before: the probe's table from its start.
    std::vector<uint32_t> played;
    for (uint32_t i = 0; i < wav->samples.size(); ++i)
      played.push_back((i % 1000 * 4) % (MV_SAMPLE_CODE_MAX + 1));
    QCOMPARE(wav->samples, WavFile::valuesOf(played));
    QCOMPARE(run.err.count("morvik_vez01: recording into " + path("out.wav") +
                           " stopped: File too large; the file holds the " +
                           QString::number(wav->samples.size()) +
                           " samples recorded before"),
             1);
    QCOMPARE(run.err.count("morvik_vez01:"), 1);
  }

  // The administration command refuses a recording file that the card
  // would not record into, with the card's reason, and leaves the
  // configuration as it was.
  void administrationRefusesWhatTheCardWouldNotRecordInto_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "record.output=out.wav"
                          << "FIFO"
                          << "out.wav: is not a regular file";
    QTest::newRow("folder") << "record.input=out.wav"
                            << "folder"
                            << "out.wav: is a folder";
    QTest::newRow("link") << "record.output=out.wav"
                          << "link"
                          << "out.wav: is a symbolic link";
    QTest::newRow("read-only file") << "record.output=out.wav"
                                    << "read-only file"
                                    << "out.wav: is read-only";
    QTest::newRow("file of other content") << "record.output=out.wav"
                                           << "file of other content"
                                           << "out.wav: holds no WAV file";
    QTest::newRow("configuration") << "record.output=card.toml"
                                   << ""
                                   << "card.toml: is the configuration file";
    QTest::newRow("journal") << "record.input=journal.txt"
                             << ""
                             << "journal.txt: is the journal";
    QTest::newRow("one file for both streams")
        << "record.input=rec/../old.wav"
        << ""
        << "old.wav: names the file of record.output";
    QTest::newRow("missing folder") << "record.output=none/out.wav"
                                    << ""
                                    << "its folder does not exist";
  }
  void administrationRefusesWhatTheCardWouldNotRecordInto() {
    QFETCH(QString, setting);
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    if (!kind.isEmpty() && !make(kind, path("out.wav")))
      QSKIP("making this kind of file needs root");
    QVERIFY(QDir().mkdir(path("rec")));
    const QString config = path("card.toml");
    writeFile(config,
              "# my card\n[card]\njournal = \"journal.txt\"\n\n"
              "[[device]]\nname = \"EXAM_GENERATE\"\n"
              "type = \"MV-MF01\"\nrecord = { output = \"old.wav\" }\n");
    const QByteArray text = readFile(config);
    QProcessEnvironment environment = cardEnvironment(config);
    const QByteArray folder = dir_.path().toLocal8Bit();
    const Run run =
        runProgram(QStringLiteral(SIMCARDADMIN),
                   {"set", "EXAM_GENERATE", setting}, environment, [folder] {
                     // Relative names are the command's current folder's.
                     [[maybe_unused]] const int moved =
                         ::chdir(folder.constData());
                   });
    QVERIFY(run.finished);
    QVERIFY2(run.err.contains("knihovna by konfiguraci odmítla") &&
                 run.err.contains(reason),
             qPrintable(run.err));
    QCOMPARE(readFile(config), text);
    // A file the card may record into is taken.
    const Run fine = runProgram(
        QStringLiteral(SIMCARDADMIN),
        {"set", "EXAM_GENERATE", "record.input=" + path("rec/in.wav")},
        environment);
    QVERIFY2(fine.err.isEmpty(), qPrintable(fine.err));
    QVERIFY(readFile(config).contains("input = \"rec/in.wav\""));
  }
};

QTEST_GUILESS_MAIN(RecordingFilesTest)
#include "tst_recording_files.moc"
