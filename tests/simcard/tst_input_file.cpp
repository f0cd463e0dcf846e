// The analog input playing a recorded signal from a text or WAV file named
// in the device's configuration, and the errors of a wrong file.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "AnalogDevice.h"

using namespace mvsim;

namespace {

// At namespace scope because the driver calls a plain function pointer, which cannot capture a
// local vector. It is emptied before each acquisition.
std::vector<uint32_t> received;

// Appends instead of assigning, so samples that arrive in several blocks end up in one sequence,
// in order of arrival.
void record(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  received.insert(received.end(), samples, samples + count);
}

// A WAV file of PCM frames; `bits` 8 (unsigned) or 16 (signed), `format`
// 1 for PCM. `dataBytes` overrides the size the data chunk announces.
QByteArray wav(int bits, int channels, const std::vector<int> &values,
               int format = 1, int64_t dataBytes = -1) {
  // Samples are written as 8-bit or 16-bit only. The 24-bit case passes no values, so just its
  // header claims that size.
  QByteArray data;
  for (int value : values) {
    if (bits == 8) {
      data.append(char(value));
    } else {
      const qint16 le = qToLittleEndian(qint16(value));
      data.append(reinterpret_cast<const char *>(&le), 2);
    }
  }
  const auto u32 = [](uint32_t v) {
    const quint32 le = qToLittleEndian(quint32(v));
    return QByteArray(reinterpret_cast<const char *>(&le), 4);
  };
  const auto u16 = [](uint32_t v) {
    const quint16 le = qToLittleEndian(quint16(v));
    return QByteArray(reinterpret_cast<const char *>(&le), 2);
  };
  // Bytes per frame, all channels together: 8-bit stereo gives 2 * 8 / 8 = 2.
  const int align = channels * bits / 8;
  // The fields add up to the 16 bytes of a plain PCM header. The 44100 does not set the pace of
  // playback: the tests expect one frame for each tick of a 1000 Hz acquisition.
  QByteArray fmt = u16(format) + u16(channels) + u32(44100) +
                   u32(44100 * align) + u16(align) + u16(bits);
  // The LIST chunk is one the reader must skip. Its size of 3 is odd, so a padding byte follows
  // that the size does not count; a reader that forgets it looks for the data chunk one byte too
  // early.
  QByteArray body = "WAVE" + QByteArray("fmt ") + u32(fmt.size()) + fmt +
                    "LIST" + u32(3) + "abc" + QByteArray(1, '\0') + "data" +
                    u32(dataBytes < 0 ? data.size() : dataBytes) + data;
  // This size is taken from the bytes really present, so an overridden data size contradicts the
  // rest of the file.
  return "RIFF" + u32(body.size()) + body;
}

// The example device with `input` in its table, from a configuration file
// card.toml in a folder of its own; the input table is on line 4.
class FileSignalCard {
public:
  explicit FileSignalCard(const QString &input) {
    // No configuration file is written here: the text goes straight to reset, and the path only
    // tells it which folder relative names start from and what to call the file in messages.
    configFile = dir.filePath("card.toml").toStdString();
    error = mvsim::reset("[[device]]\nname = \"EXAM_GENERATE\"\n"
                         "type = \"MV-MF01\"\n" +
                             input.toStdString() + "\n",
                         configFile);
    // With the virtual clock, samples appear only when a test advances the time, so their number
    // is exact.
    mvsim::useVirtualClock();
    received.clear();
  }
  // The body runs before the members are destroyed, so the card is back to its defaults before the
  // temporary folder is deleted.
  ~FileSignalCard() { mvsim::reset(); }

  // The local QFile closes on return, so the content is complete before a device opens and reads
  // it.
  void write(const QString &name, const QByteArray &content) {
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QTemporaryDir dir;
  std::string configFile;
  std::string error;
};

// Channels 0 and 5 at 1000 samples per second; the samples of `ticks`
// ticks, both channels interleaved.
std::vector<uint32_t> acquire(AnalogDevice &dev, uint32_t ticks) {
  double rate = 1000.0, reserved = 0.0;
  received.clear();
  // The first call to return a non-zero code ends the chain, and the empty result then fails the
  // caller's check of the samples.
  if (Mv_Config_Acquisition(dev.h, 0, 0, 0, 1) ||
      Mv_Config_Acquisition(dev.h, 0, 0, 5, 1) ||
      Mv_Config_Timing_Acquisition(dev.h, &rate, &reserved) ||
      Mv_Start_Acquisition(dev.h, 2) ||
      Mv_Start_Buffer_Data_Request_Sync(dev.h, record, -1, 2 * ticks, nullptr))
    return {};
  // At 1000 samples per second one tick lasts 1 ms, so the number of ticks is also the number of
  // milliseconds.
  mvsim::advanceMs(ticks);
  Mv_Stop_Acquisition(dev.h);
  return received;
}

} // namespace

class InputFileTest : public QObject {
  Q_OBJECT

private slots:
  void recordingPlaysAtTheInputRate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QList<int>>("expected");
    // Five ticks for three samples: once the recording has ended without a loop, the input rests
    // at 2048.
    QTest::newRow("text, then the idle level")
        << "s.txt" << QByteArray("100\n200\n300\n") << false
        << QList<int>{100, 200, 300, 2048, 2048};
    // Blank and comment lines yield no sample, and the last line counts even without a line end.
    QTest::newRow("text with comments, blanks and CRLF, looping")
        << "s.txt"
        << QByteArray("# recorded 2024-05-02\n\n 0 # first\r\n\t4095\r\n7")
        << true << QList<int>{0, 4095, 7, 0, 4095, 7, 0};
    // The codes fit (value + 32768) * 4095 / 65535, rounded: -16384 gives 1023.8, so 1024. The
    // fifth value is the idle level, not a sample.
    QTest::newRow("16-bit mono: the full range onto 0..4095")
        << "s.wav" << wav(16, 1, {-32768, 0, 32767, -16384}) << false
        << QList<int>{0, 2048, 4095, 1024, 2048};
    // The frames are (0, 255), (128, 0) and (255, 128), so the first channel holds 0, 128, 255.
    // The middle one becomes 128 * 4095 / 255 = 2055.5, rounded to 2056.
    QTest::newRow("8-bit stereo: the first channel, looping")
        << "s.wav" << wav(8, 2, {0, 255, 128, 0, 255, 128}) << true
        << QList<int>{0, 2056, 4095, 0};
    QTest::newRow("WAV recognised by its header, whatever the name")
        << "s.dat" << wav(16, 2, {100, -100, 32767, -32768}) << false
        << QList<int>{2054, 4095, 2048};
  }
  void recordingPlaysAtTheInputRate() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, loop);
    QFETCH(QList<int>, expected);
    FileSignalCard card(QString("input = { kind = \"file\", path = \"%1\", "
                                "loop = %2 }")
                            .arg(name, loop ? "true" : "false"));
    QCOMPARE(card.error, std::string());
    // Writing the signal after the configuration was accepted is early enough, since the file is
    // not read until the device opens.
    card.write(name, content);
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    const std::vector<uint32_t> samples =
        acquire(dev, static_cast<uint32_t>(expected.size()));
    // Checked before the loop, which would otherwise index past the end of a short or empty
    // result.
    QCOMPARE(samples.size(), size_t(2 * expected.size()));
    for (qsizetype k = 0; k < expected.size(); ++k) {
      QCOMPARE(samples[2 * k], uint32_t(expected[k]));
      QCOMPARE(samples[2 * k + 1], uint32_t(expected[k])); // every channel
    }
  }

  // Through the environment, as a program reads it: the relative path is
  // taken from the configuration file's folder, not the working folder, and
  // each acquisition plays the recording from its start.
  void relativePathFollowsTheConfigurationFile() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("signals"));
    QFile signal(dir.filePath("signals/level.txt"));
    QVERIFY(signal.open(QIODevice::WriteOnly));
    signal.write("11\n22\n33\n");
    signal.close();
    QFile config(dir.filePath("card.toml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n"
                 "input = { kind = \"file\", path = \"signals/level.txt\" }\n");
    config.close();
    qputenv("MORVIK_VEZ01_CONFIG", config.fileName().toUtf8());
    const std::string error = mvsim::resetFromEnvironment();
    // Removed before the check, which returns on failure, so the variable never stays set for
    // later tests.
    qunsetenv("MORVIK_VEZ01_CONFIG");
    QCOMPARE(error, std::string());
    mvsim::useVirtualClock();
    {
      AnalogDevice dev;
      QCOMPARE(mvsim::deviceSettingsError("EXAM_GENERATE"), std::string());
      // Each run takes two of the three samples. If the second run went on where the first
      // stopped, it would begin with 33 instead of 11.
      for (int run = 0; run < 2; ++run) {
        const std::vector<uint32_t> samples = acquire(dev, 2);
        QCOMPARE(samples, (std::vector<uint32_t>{11, 11, 22, 22}));
      }
    }
    mvsim::reset();
  }

  void wrongFilesAreNamedInTheError_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    const QString play = "input = { kind = \"file\", path = \"%1\" }";
    QTest::newRow("missing file")
        << play.arg("none.txt") << "" << QByteArray()
        << "card.toml:4: device.input.path: DIR/none.txt: cannot be opened";
    QTest::newRow("code above the range")
        << play.arg("s.txt") << "s.txt" << QByteArray("1\n# two\n4096\n")
        << "device.input.path: DIR/s.txt:3: sample 4096 is outside 0..4095";
    QTest::newRow("negative code")
        << play.arg("s.txt") << "s.txt" << QByteArray("-1\n")
        << "DIR/s.txt:1: sample -1 is outside 0..4095";
    QTest::newRow("not a whole number")
        << play.arg("s.txt") << "s.txt" << QByteArray("1\n2.5\n")
        << "DIR/s.txt:2: expected one sample per line, a whole number";
    QTest::newRow("two codes on a line")
        << play.arg("s.txt") << "s.txt" << QByteArray("1 2\n")
        << "DIR/s.txt:1: expected one sample per line";
    QTest::newRow("only comments")
        << play.arg("s.txt") << "s.txt" << QByteArray("# nothing\n\n")
        << "DIR/s.txt: holds no samples";
    QTest::newRow("a folder") << play.arg(".") << "" << QByteArray()
                              << "DIR/.: is a folder, not a signal file";
    QTest::newRow("text named .wav")
        << play.arg("s.wav") << "s.wav" << QByteArray("1\n2\n")
        << "DIR/s.wav: is not a WAV file";
    // The file has no samples either, yet the message must name the sample size, the more useful
    // cause.
    QTest::newRow("24-bit WAV")
        << play.arg("s.wav") << "s.wav" << wav(24, 1, {})
        << "DIR/s.wav: WAV samples have 24 bits";
    QTest::newRow("floating-point WAV")
        << play.arg("s.wav") << "s.wav" << wav(16, 1, {1}, 3)
        << "DIR/s.wav: WAV samples are floating point";
    QTest::newRow("compressed WAV")
        << play.arg("s.wav") << "s.wav" << wav(16, 1, {1}, 2)
        << "DIR/s.wav: WAV format 2 is not PCM";
    // The data chunk announces 400 bytes where only 4 follow.
    QTest::newRow("cut-short WAV")
        << play.arg("s.wav") << "s.wav" << wav(16, 1, {1, 2}, 1, 400)
        << "DIR/s.wav: WAV file is cut short";
    QTest::newRow("WAV without samples")
        << play.arg("s.wav") << "s.wav" << wav(16, 1, {})
        << "DIR/s.wav: WAV file holds no samples";
    // One byte follows, but 16777217 are announced. The limit must be reported here, not that the
    // file is cut short.
    QTest::newRow("too long a WAV")
        << play.arg("s.wav") << "s.wav" << wav(8, 1, {1}, 1, (1 << 24) + 1)
        << "DIR/s.wav: WAV file holds more than 16777216 samples";
    // With no values the file ends in "data" and its 4-byte size; chopping those 8 bytes removes
    // the whole chunk.
    QTest::newRow("WAV without data")
        << play.arg("s.wav") << "s.wav" << wav(16, 1, {}).chopped(8)
        << "DIR/s.wav: WAV file has no data chunk";
    QTest::newRow("no path")
        << "input = { kind = \"file\" }"
        << "" << QByteArray() << "card.toml:4: device.input.path: missing";
    QTest::newRow("loop not a flag")
        << "input = { kind = \"file\", path = \"s.txt\", loop = \"yes\" }"
        << "s.txt" << QByteArray("1\n") << "device.input.loop: must be true";
    QTest::newRow("misspelt key")
        << "input = { kind = \"file\", path = \"s.txt\", lop = true }"
        << "s.txt" << QByteArray("1\n") << "device.input.lop: unknown key";
  }
  void wrongFilesAreNamedInTheError() {
    QFETCH(QString, input);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    FileSignalCard card(input);
    QCOMPARE(card.error, std::string()); // the file is read when it opens
    if (!name.isEmpty())
      card.write(name, content);
    // Wrong keys and wrong files alike are reported here and not by reset, whose error was empty
    // for every row.
    const QString error =
        QString::fromStdString(mvsim::deviceSettingsError("EXAM_GENERATE"));
    const QString expected = message.replace("DIR", card.dir.path());
    // A search and not an exact comparison, since most rows give only the telling part of the
    // message. DIR stands for the temporary folder, whose name differs on each run.
    QVERIFY2(error.contains(expected), qPrintable(error));
    // The device opens; its input answers the configuration error.
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    // Opening succeeds in spite of the bad input table; the error comes back as soon as an input
    // channel is configured.
    QCOMPARE(Mv_Config_Acquisition(dev.h, 0, 0, 0, 1), int(MV_ERR_CONFIG));
  }
};

QTEST_GUILESS_MAIN(InputFileTest)
#include "tst_input_file.moc"
