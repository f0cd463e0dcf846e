// Recordings a program makes of its own samples through the scripting
// interface (what simcardmonitor records with the same writers): the CSV
// rows' times, exact in nanoseconds whether the rate is whole or not and
// across writes, the files a recording refuses or passes over, each with
// one message, and the calls' answers.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "morvik_vez01_sim.h"

namespace {

// A file that can't be opened gives an empty list, so the comparison in the caller fails. Skipping
// empty parts drops the one after the last newline, but would also hide blank lines within the
// file.
QStringList lines(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The result is a temporary that lives to the end of the full expression: long enough to pass
// straight to a call, but a pointer into it must not be kept.
QByteArray name(const QString &path) { return QFile::encodeName(path); }

} // namespace

// All the tests share one temporary folder, so each file needs a name no other test uses; the rows
// of csvTimesAreExact put their rate into it.
class RecordingDoorTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

private slots:
  // Time column of each row: frame k at k / rate seconds, the nearest
  // nanosecond, nine decimals; the samples go in over several calls.
  void csvTimesAreExact_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<QStringList>("times");
    // Frame 2 at 0.6666... s rounds up to 0.666666667, and frame 3 must be exactly 1. Adding up a
    // rounded period would give 0.999999999 there, so each time has to come from the frame's
    // number.
    QTest::newRow("whole, not dividing a second")
        << 3.0 << QStringList{"0.000000000", "0.333333333", "0.666666667",
                              "1.000000000", "1.333333333", "1.666666667",
                              "2.000000000"};
    QTest::newRow("500000 a second")
        << 500000.0 << QStringList{"0.000000000", "0.000002000", "0.000004000",
                                   "0.000006000", "0.000008000", "0.000010000",
                                   "0.000012000"};
    QTest::newRow("not whole")
        << 2.5 << QStringList{"0.000000000", "0.400000000", "0.800000000",
                              "1.200000000", "1.600000000", "2.000000000",
                              "2.400000000"};
  }
  void csvTimesAreExact() {
    QFETCH(double, rate);
    QFETCH(QStringList, times);
    const QString path = dir_.filePath(QString("times-%1.csv").arg(rate));
    // Starts out filled, so the comparison with "" shows that a successful call clears the
    // message.
    char message[512] = "x";
    MvSimRecording *recording = mvSimRecordSamples(
        name(path), 1, rate, "AI0", -10, 10, message, sizeof message);
    QVERIFY2(recording, message);
    QCOMPARE(message, "");
    const uint16_t codes[] = {0, 2048, 4095, 0, 2048, 4095, 0};
    QCOMPARE(mvSimRecordingAddSamples(recording, codes, 3), MV_OK);
    // The second call begins with frame 3, whose time must carry on from the first call and not
    // start at 0 again.
    QCOMPARE(mvSimRecordingAddSamples(recording, codes + 3, 4), MV_OK);
    QCOMPARE(mvSimRecordingClose(recording, 0), MV_OK);
    const QStringList rows = lines(path);
    QCOMPARE(rows.value(0), QString("time,AI0"));
    QStringList got;
    for (const QString &row : rows.mid(1))
      got << row.section(',', 0, 0);
    QCOMPARE(got, times);
    // Row 2 is frame 1, as row 0 is the header. Its code 2048 on the scale from -10 to 10 over
    // 4095 steps is 2048 * 20 / 4095 - 10, about 0.00244: no code falls exactly on 0 volts.
    QCOMPARE(rows.value(2).section(',', 1), QString("0.0024420025"));
  }

  // Files the rules keep out, each with its one message; a recording of
  // another layout is passed over for the next name.
  void filesAreTakenByTheCardsRules() {
    const QString fifo = dir_.filePath("fifo.wav");
    // Opening a FIFO for writing normally blocks until somebody reads from it, so a recording that
    // simply opened the path would hang this test.
    QCOMPARE(::mkfifo(name(fifo), 0600), 0);
    const QString folder = dir_.filePath("folder.sr");
    QVERIFY(QDir().mkdir(folder));
    const QString notes = dir_.filePath("notes.csv");
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("somebody's notes\n");
    file.close();
    // The link has a name fit for a session but leads to the notes. The refusal must speak of the
    // link, and the check after the loop shows that the notes were not written through it.
    const QString link = dir_.filePath("link.sr");
    QCOMPARE(::symlink(name(notes).constData(), name(link)), 0);
    struct Refused {
      QString path;
      const char *said;
    };
    for (const Refused &refused :
         {Refused{fifo, "FIFO"}, Refused{folder, "folder"},
          Refused{notes, "holds no CSV recording"}, Refused{link, "link"}}) {
      char message[512] = "";
      QVERIFY(!mvSimRecordSamples(name(refused.path), 1, 1000, nullptr, -10, 10,
                                  message, sizeof message));
      QVERIFY2(QString(message).contains(refused.said), message);
    }
    QCOMPARE(lines(notes), QStringList{"somebody's notes"});

    const QString session = dir_.filePath("two.sr");
    char message[512] = "";
    MvSimRecording *first = mvSimRecordSamples(
        name(session), 2, 1000, "AI0,AI1", -10, 10, message, sizeof message);
    QVERIFY2(first, message);
    QCOMPARE(mvSimRecordingClose(first, 0), MV_OK);
    // The same name with one channel instead of two: the existing recording can't be continued,
    // yet the call succeeds under another name. This is the case where a message comes with a
    // valid recording.
    MvSimRecording *other = mvSimRecordSamples(
        name(session), 1, 1000, "AI0", -10, 10, message, sizeof message);
    QVERIFY2(other, message);
    QVERIFY2(QString(message).contains("another format"), message);
    char used[512] = "";
    // The caller learns the name really used only by asking for it, as the path it passed in is
    // now that of the other recording.
    mvSimRecordingPath(other, used, sizeof used);
    QCOMPARE(QString(used), dir_.filePath("two-2.sr"));
    QCOMPARE(mvSimRecordingClose(other, 0), MV_OK);
  }

  void callsAnswerTheirCodes() {
    char message[512] = "";
    QVERIFY(!mvSimRecordSamples(name(dir_.filePath("nine.wav")), 9, 1000,
                                nullptr, -10, 10, message, sizeof message));
    // Port values go into .vcd files only; the same call with a .csv name is refused, and the
    // message names the ending that is wanted.
    QVERIFY(!mvSimRecordPorts(name(dir_.filePath("ports.csv")), "DEV", 1, 8,
                              message, sizeof message));
    QVERIFY2(QString(message).contains(".vcd"), message);
    MvSimRecording *ports = mvSimRecordPorts(
        name(dir_.filePath("ports.vcd")), "DEV", 2, 8, message, sizeof message);
    QVERIFY2(ports, message);
    const uint32_t values[] = {1, 2};
    // The recording was opened for two ports, so each call must bring two values; one value is
    // refused.
    QCOMPARE(mvSimRecordingAddPorts(ports, 0, values, 1), MV_ERR_INVALID_PORT);
    QCOMPARE(mvSimRecordingAddPorts(ports, 0, values, 2), MV_OK);
    const uint16_t codes[] = {1};
    QCOMPARE(mvSimRecordingAddSamples(ports, codes, 1),
             MV_ERR_INVALID_ARGUMENT);
    // Only the accepted call counts: the one with too few values and the samples offered to a
    // recording of ports left nothing behind.
    QCOMPARE(mvSimRecordingCount(ports), uint64_t{1});
    QCOMPARE(mvSimRecordingClose(ports, 1000), MV_OK);

    MvSimRecording *wav =
        mvSimRecordSamples(name(dir_.filePath("one.wav")), 1, 1000, nullptr,
                           -10, 10, message, sizeof message);
    QVERIFY2(wav, message);
    // One above 4095, the highest code that csvTimesAreExact records.
    const uint16_t high[] = {4096};
    QCOMPARE(mvSimRecordingAddSamples(wav, high, 1), MV_ERR_SAMPLE_RANGE);
    QCOMPARE(mvSimRecordingAddSamples(nullptr, high, 1), MV_ERR_NULL_POINTER);
    // A refused call is not a failure of the recording itself: there is no text to report, and
    // closing still succeeds.
    QCOMPARE(mvSimRecordingFailure(wav, message, sizeof message), size_t{0});
    QCOMPARE(mvSimRecordingClose(wav, 0), MV_OK);
    QCOMPARE(mvSimRecordingClose(nullptr, 0), MV_ERR_NULL_POINTER);
  }
};

QTEST_MAIN(RecordingDoorTest)
#include "tst_recording_door.moc"
