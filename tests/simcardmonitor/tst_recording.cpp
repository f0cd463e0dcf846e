// Recording the analog streams to WAV files: sample for sample what the card
// played and acquired, across stops and new starts, and a file that a signal
// tool can open at any moment, also after the process was killed.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "../simcard/AnalogDevice.h"
#include "MvSim.h"
#include "WavFile.h"
#include "morvik_vez01.h"

namespace {

std::vector<uint32_t> delivered;

void collect(uint32_t, uint32_t, const uint32_t *samples, uint32_t count) {
  delivered.insert(delivered.end(), samples, samples + count);
}

std::vector<uint32_t> ramp(uint32_t length, uint32_t step) {
  std::vector<uint32_t> codes(length);
  for (uint32_t i = 0; i < length; ++i)
    codes[i] = (i * step) % 4096;
  return codes;
}

// The voluntary context switches of this process's card's publishing
// thread ("mv-publisher", the name it gives itself; each switch a wake-up),
// or -1 while it has none.
long publisherWakeUps() {
  const QDir tasks("/proc/self/task");
  for (const QString &tid :
       tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + "/comm"));
    if (!comm.open(QIODevice::ReadOnly) ||
        comm.readAll().trimmed() != "mv-publisher")
      continue;
    QFile status(tasks.filePath(tid + "/status"));
    if (!status.open(QIODevice::ReadOnly))
      return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
      if (line.startsWith("voluntary_ctxt_switches:"))
        return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
  }
  return -1;
}

std::vector<int16_t> firstValues(const WavFile &wav, size_t count) {
  return {wav.samples.begin(),
          wav.samples.begin() + static_cast<ptrdiff_t>(count)};
}

} // namespace

class RecordingTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // A virtual-clock card whose EXAM_GENERATE records into this test's
  // folder; the names are relative to the configuration file there.
  void recordInto() {
    const QString text = QStringLiteral(R"([card]
clock = "virtual"

[[device]]
name = "EXAM_GENERATE"
type = "MV-MF01"
record = { output = "out.wav", input = "in.wav" }
)");
    QCOMPARE(mvsim::reset(text.toStdString(),
                          dir_.filePath("config.toml").toStdString()),
             std::string());
  }

private slots:
  void cleanup() { mvsim::reset(); }

  // What the output played, run after run, in the order it played.
  void outputRecordingMatchesWhatWasPlayed_data() {
    QTest::addColumn<int>("repeat");
    QTest::newRow("repeated table") << 1;
    QTest::newRow("continuous stream") << 0;
  }
  void outputRecordingMatchesWhatWasPlayed() {
    QFETCH(int, repeat);
    recordInto();
    std::vector<uint32_t> expected;
    {
      AnalogDevice dev;
      QCOMPARE(dev.openCode, 0);
      QCOMPARE(dev.configureOutput(1000.0, repeat), 0);
      const std::vector<uint32_t> first = ramp(700, 5);
      QCOMPARE(dev.offer(first), int64_t{700});
      QCOMPARE(Mv_Start_Generating(dev.h), 0);
      mvsim::advanceMs(1500.5);
      QCOMPARE(Mv_Stop_Generating(dev.h), 0);
      const uint64_t played1 = dev.output().played;
      QCOMPARE(played1, repeat ? uint64_t{1500} : uint64_t{700});
      for (uint64_t i = 0; i < played1; ++i)
        expected.push_back(first[i % first.size()]);
      // A continuous stream needs new data after its stop; the table stays.
      const std::vector<uint32_t> second = ramp(900, 3);
      if (!repeat)
        QCOMPARE(dev.offer(second), int64_t{900});
      QCOMPARE(Mv_Start_Generating(dev.h), 0);
      mvsim::advanceMs(400.5);
      QCOMPARE(Mv_Stop_Generating(dev.h), 0);
      const std::vector<uint32_t> &source = repeat ? first : second;
      for (uint64_t i = 0; i < dev.output().played - played1; ++i)
        expected.push_back(source[i % source.size()]);
      QCOMPARE(expected.size(), repeat ? size_t{1900} : size_t{1100});
    }
    const auto wav = WavFile::read(dir_.filePath("out.wav"));
    QVERIFY(wav);
    QCOMPARE(wav->channels, uint16_t{1});
    QCOMPARE(wav->rate, uint32_t{1000});
    QCOMPARE(wav->samples, WavFile::valuesOf(expected));
  }

  // A recording that nothing plays or acquires leaves the card's publishing
  // thread asleep (while nobody watches); a stream that starts wakes it to
  // write the file out as it grows.
  void idleRecordingCardSleeps() {
    qputenv("MORVIK_VEZ01_MONITOR_DIR", dir_.path().toLocal8Bit());
    recordInto();
    AnalogDevice dev;
    QCOMPARE(dev.openCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(publisherWakeUps() >= 0, 30000);
    QThread::msleep(300); // to its first sleep
    const long asleep = publisherWakeUps();
    QThread::msleep(1000);
    QVERIFY2(publisherWakeUps() - asleep <= 1,
             qPrintable(QString::number(publisherWakeUps() - asleep)));
    QCOMPARE(dev.configureOutput(1000.0, 1), 0);
    QCOMPARE(dev.offer(ramp(700, 5)), int64_t{700});
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QTRY_VERIFY_WITH_TIMEOUT(publisherWakeUps() - asleep >= 5, 30000);
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    qunsetenv("MORVIK_VEZ01_MONITOR_DIR");
  }

  // Every acquired sample, delivered or not; a run with other channels
  // goes into the next file.
  void inputRecordingMatchesWhatWasAcquired() {
    recordInto();
    delivered.clear();
    std::vector<uint32_t> run1;
    {
      AnalogDevice dev;
      QCOMPARE(dev.configureInput(1000.0), 0);
      QCOMPARE(mvsim::setInputSignal(dev.h, {"noise", 1500, 2048, 0, 7}), 0);
      QCOMPARE(
          Mv_Start_Buffer_Data_Request_Sync(dev.h, collect, -1, 100, nullptr),
          0);
      QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
      mvsim::advanceMs(1234.0);
      QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
      const uint64_t acquired1 = dev.input().acquired;
      QCOMPARE(acquired1, uint64_t{1235});
      QCOMPARE(delivered.size(), size_t{1200});
      run1 = delivered;
      // Stopping ended the data request too.
      QCOMPARE(
          Mv_Start_Buffer_Data_Request_Sync(dev.h, collect, -1, 100, nullptr),
          0);
      QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
      mvsim::advanceMs(500.0);
      QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
      QCOMPARE(dev.input().acquired, uint64_t{501});
      // Channels 0 and 1 from now on.
      QCOMPARE(Mv_Config_Acquisition(dev.h, 0, 0, 1, 1), 0);
      QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
      mvsim::advanceMs(99.0);
    }
    const auto wav = WavFile::read(dir_.filePath("in.wav"));
    QVERIFY(wav);
    QCOMPARE(wav->channels, uint16_t{1});
    QCOMPARE(wav->samples.size(), size_t{1235 + 501});
    // The blocks handed to the callback are the recording's samples.
    QCOMPARE(firstValues(*wav, 1200), WavFile::valuesOf(run1));
    const std::vector<uint32_t> run2(delivered.begin() + 1200, delivered.end());
    QCOMPARE(run2.size(), size_t{500});
    QCOMPARE(std::vector<int16_t>(wav->samples.begin() + 1235,
                                  wav->samples.begin() + 1235 + 500),
             WavFile::valuesOf(run2));
    const auto two = WavFile::read(dir_.filePath("in-2.wav"));
    QVERIFY(two);
    QCOMPARE(two->channels, uint16_t{2});
    QCOMPARE(two->samples.size(), size_t{2 * 100});
  }

  // A stream that stops has every sample in its file at once, while the
  // device stays open, although a running stream's file is written out
  // only every half second.
  void stoppedStreamsFilesHoldEverySample() {
    recordInto();
    AnalogDevice dev;
    QCOMPARE(dev.configureOutput(1000.0, 0), 0);
    QCOMPARE(dev.configureInput(1000.0), 0);
    const std::vector<uint32_t> table = ramp(900, 3);
    QCOMPARE(dev.offer(table), int64_t{900});
    QCOMPARE(Mv_Start_Generating(dev.h), 0);
    QCOMPARE(Mv_Start_Acquisition(dev.h, 2), 0);
    mvsim::advanceMs(750.0);
    QCOMPARE(Mv_Stop_Generating(dev.h), 0);
    QCOMPARE(Mv_Stop_Acquisition(dev.h), 0);
    const auto out = WavFile::read(dir_.filePath("out.wav"));
    QVERIFY(out);
    const auto played = static_cast<ptrdiff_t>(dev.output().played);
    QVERIFY(played >= 750);
    QCOMPARE(out->samples, WavFile::valuesOf(std::vector<uint32_t>(
                               table.begin(), table.begin() + played)));
    const auto in = WavFile::read(dir_.filePath("in.wav"));
    QVERIFY(in);
    QCOMPARE(in->samples.size(), size_t{751});
  }

  // A stream that runs dry stops on its own; its file then holds every
  // sample it played, while the program goes on.
  void runDryStreamsFileHoldsEverySample() {
    QFile config(dir_.filePath("dry.toml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[[device]]\nname = \"EXAM_GENERATE\"\ntype = \"MV-MF01\"\n"
                 "record = { output = \"dry.wav\" }\n");
    config.close();
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVIK_VEZ01_CONFIG", config.fileName());
    player.setProcessEnvironment(env);
    player.start(CARDPLAYER, {"underrun"});
    QVERIFY(player.waitForReadyRead(30000));
    QCOMPARE(player.readLine().trimmed(), QByteArray("ready"));
    const auto samples = [&] {
      return WavFile::read(dir_.filePath("dry.wav"))
          .value_or(WavFile{})
          .samples;
    };
    QTRY_COMPARE_WITH_TIMEOUT(samples().size(), size_t{1000}, 30000);
    QCOMPARE(samples(), WavFile::valuesOf(ramp(1000, 4)));
    QCOMPARE(player.state(), QProcess::Running);
    player.kill();
    QVERIFY(player.waitForFinished(30000));
  }

  // A program records in real time: its file is a valid WAV file whenever
  // it is read while it grows, in writes of half a second of samples, and
  // after the program is killed.
  void fileStaysValidWhileGrowingAndAfterKill() {
    QFile config(dir_.filePath("player.toml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(R"([[device]]
name = "EXAM_GENERATE"
type = "MV-MF01"
record = { output = "played.wav", input = "acquired.wav" }
)");
    config.close();
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVIK_VEZ01_CONFIG", config.fileName());
    player.setProcessEnvironment(env);
    player.start(CARDPLAYER);
    QVERIFY(player.waitForReadyRead(30000));
    QCOMPARE(player.readLine().trimmed(), QByteArray("ready"));
    const std::vector<uint32_t> table = ramp(1000, 4);
    // Both recordings have a second's worth before the kill: the input's
    // file is written out at its own moments, not with the output's.
    const auto samplesIn = [&](const char *name) {
      return WavFile::read(dir_.filePath(name))
          .value_or(WavFile{})
          .samples.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(samplesIn("played.wav") >= 1000 &&
                                 samplesIn("acquired.wav") >= 1000,
                             30000);
    size_t seen = samplesIn("played.wav");
    for (int check = 0; check < 3; ++check) {
      size_t now = 0;
      QTRY_VERIFY_WITH_TIMEOUT((now = samplesIn("played.wav")) > seen, 30000);
      // Not a write at every pass of the card's publishing thread (ten a
      // second): half a second of samples at least.
      QVERIFY2(now - seen >= 4000, qPrintable(QString::number(now - seen)));
      seen = now;
    }
    player.kill();
    QVERIFY(player.waitForFinished(30000));
    for (const char *name : {"played.wav", "acquired.wav"}) {
      const auto wav = WavFile::read(dir_.filePath(name));
      QVERIFY2(wav, name);
      QCOMPARE(wav->rate, uint32_t{10000});
      QVERIFY(wav->samples.size() >= 1000);
      // The input reads the output back on channel 0.
      std::vector<uint32_t> expected;
      for (size_t i = 0; i < wav->samples.size(); ++i)
        expected.push_back(table[i % table.size()]);
      QCOMPARE(wav->samples, WavFile::valuesOf(expected));
    }
  }
};

QTEST_GUILESS_MAIN(RecordingTest)
#include "tst_recording.moc"
