// The monitor segment as the monitor meets it: what the card publishes, read
// back with the monitor's own reader; its permissions and life; segments of
// dead processes; and segments that are corrupted or cut short.
#include <QFile>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../simcard/AnalogDevice.h"
#include "SegmentDirectory.h"
#include "SegmentReader.h"
#include "morvik_vez01.h"
#include "simcard_control.h"

namespace control = simcard::control;
namespace ml = monitorlayout;

namespace {

QString shmFile(const std::string &name) {
  return QStringLiteral("/dev/shm") + QString::fromStdString(name);
}

const SegmentReader::Device *
find(const std::vector<SegmentReader::Device> &list, const std::string &name) {
  for (const auto &device : list) {
    if (device.name == name)
      return &device;
  }
  return nullptr;
}

// A segment file named after a live process that is not this one (the
// system's first process), with the given bytes.
const std::string FakeSegment = std::string("/") + ml::kNamePrefix + "1";

} // namespace

class MonitorSegmentTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    QCOMPARE(control::reset("[card]\nclock = \"virtual\"\n"), std::string());
  }
  void cleanup() {
    control::reset();
    ::shm_unlink(FakeSegment.c_str());
  }

  void publishesStreamsCountersAndCalls() {
    AnalogDevice analog;
    int32_t counterHandle = 0;
    QCOMPARE(Mv_Init_Driver(&counterHandle, "EXAM_COUNTER"), 0);
    std::vector<uint32_t> table(500);
    for (uint32_t i = 0; i < table.size(); ++i)
      table[i] = (i * 8) % 4096;
    QCOMPARE(analog.configureOutput(1000.0, 1), 0);
    QCOMPARE(analog.offer(table), int64_t{500});
    QCOMPARE(analog.configureInput(2000.0), 0);
    QCOMPARE(Mv_Start_Generating(analog.h), 0);
    QCOMPARE(Mv_Start_Acquisition(analog.h, 2), 0);
    QCOMPARE(Mv_Start_Counter(counterHandle, 3), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(counterHandle), 0);
    QCOMPARE(Mv_Start_Generating(analog.h), simcard::MV_ERR_ALREADY_RUNNING);

    SegmentReader reader;
    QVERIFY2(reader.open(control::monitorSegmentName()),
             reader.error().c_str());
    QCOMPARE(reader.pid(),
             static_cast<int>(QCoreApplication::applicationPid()));
    QCOMPARE(reader.program(), std::string("tst_monitor_segment"));
    const auto devices = reader.devices();
    QVERIFY(devices);
    QCOMPARE(devices->size(), size_t{2});
    const auto *mf = find(*devices, "EXAM_GENERATE");
    const auto *ct = find(*devices, "EXAM_COUNTER");
    QVERIFY(mf && ct);
    QCOMPARE(mf->kind, uint32_t{ml::kMultifunction});
    QCOMPARE(ct->kind, uint32_t{ml::kCounter});

    uint64_t outCursor = 0;
    uint64_t inCursor = 0;
    QVERIFY(reader.samples(mf->slot, SegmentReader::Stream::Output, outCursor,
                           100000));
    control::advanceMs(1300.2);
    control::publishNow();

    const auto state = reader.state(mf->slot);
    QVERIFY(state);
    QCOMPARE(state->simTimeNs, control::nowNs());
    QCOMPARE(state->outPlayed, uint64_t{1300});
    QVERIFY(state->outRunning && state->outRepeated && state->inRunning);
    QCOMPARE(state->inAcquired, uint64_t{2601});
    QCOMPARE(state->inPending, uint64_t{2601});

    // The output as played, and the input reading it back on channel 0.
    const auto out = reader.samples(mf->slot, SegmentReader::Stream::Output,
                                    outCursor, 100000);
    QVERIFY(out);
    QCOMPARE(out->channels, uint32_t{1});
    QCOMPARE(out->rate, 1000.0);
    std::vector<uint16_t> played;
    for (uint32_t i = 0; i < 1300; ++i)
      played.push_back(static_cast<uint16_t>(table[i % 500]));
    QCOMPARE(out->codes, played);
    const auto in = reader.samples(mf->slot, SegmentReader::Stream::Input,
                                   inCursor, 100000);
    QVERIFY(in);
    QCOMPARE(in->rate, 2000.0);
    QCOMPARE(in->codes.size(), size_t{2601});
    QCOMPARE(in->codes[1000], played[500]);
    // Only the newest, when the reader asks for fewer.
    uint64_t late = 0;
    control::advanceMs(10.0);
    control::publishNow();
    const auto tail =
        reader.samples(mf->slot, SegmentReader::Stream::Output, late, 100);
    QVERIFY(tail);
    QCOMPARE(tail->codes.size(), size_t{100});
    QCOMPARE(tail->codes.back(), static_cast<uint16_t>(table[1309 % 500]));

    const auto counters = reader.state(ct->slot);
    QVERIFY(counters);
    QCOMPARE(counters->counterCount, ml::kCounters);
    QVERIFY(counters->irqSupported);
    QCOMPARE(counters->counters[3].value,
             control::counterValue(counterHandle, 3).value());
    QVERIFY(counters->counters[3].value > 0);
    QVERIFY(counters->counters[3].running);
    QVERIFY(!counters->counters[4].running);
    QCOMPARE(counters->counters[3].range,
             static_cast<uint32_t>(
                 control::counterParameter(counterHandle, 3, 10).value()));

    uint64_t callCursor = 0;
    const auto calls = reader.calls(callCursor);
    QVERIFY(calls);
    QCOMPARE(calls->size(), control::journal().size());
    QVERIFY(calls->back().text.find("Mv_Start_Generating") !=
            std::string::npos);
    QCOMPARE(calls->back().result, simcard::MV_ERR_ALREADY_RUNNING);
    QCOMPARE(calls->back().text, control::journal().back().line());
    QVERIFY(Mv_Close_Driver(counterHandle) == 0);
    const auto more = reader.calls(callCursor);
    QVERIFY(more);
    QCOMPARE(more->size(), size_t{1});
    QVERIFY(more->front().text.find("Mv_Close_Driver") != std::string::npos);
  }

  void segmentIsOwnerOnlyAndGoesWithTheLastDevice() {
    const std::string name = control::monitorSegmentName();
    {
      AnalogDevice dev;
      struct stat st {};
      QCOMPARE(::stat(shmFile(name).toLocal8Bit().constData(), &st), 0);
      QCOMPARE(st.st_mode & 07777, mode_t{0600});
      QCOMPARE(st.st_uid, ::getuid());
    }
    QVERIFY(!QFile::exists(shmFile(name)));
  }

  void segmentOfKilledProcessIsRemoved() {
    QProcess player;
    player.start(CARDPLAYER);
    QVERIFY(player.waitForReadyRead(30000));
    const int pid = static_cast<int>(player.processId());
    SegmentDirectory directory;
    const auto entries = directory.scan();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto &e) { return e.pid == pid; });
    QVERIFY(it != entries.end());
    QCOMPARE(it->error, std::string());
    QCOMPARE(it->program, std::string("cardplayer"));
    QCOMPARE(it->devices.size(), size_t{1});
    QCOMPARE(it->devices[0].name, std::string("EXAM_GENERATE"));
    const QString file = shmFile(it->segment);
    QVERIFY(QFile::exists(file));
    player.kill();
    QVERIFY(player.waitForFinished(30000));
    QVERIFY(QFile::exists(file)); // a killed process cannot remove it
    const auto after = directory.scan();
    QVERIFY(std::none_of(after.begin(), after.end(),
                         [&](const auto &e) { return e.pid == pid; }));
    QCOMPARE(directory.removed(), std::vector<std::string>{it->segment});
    QVERIFY(!QFile::exists(file));
  }

  // The monitor looks at processes that may end at any moment, also between
  // opening their status file and reading it; that must read as "gone", not
  // end the monitor. Many short-lived children, each watched in a tight loop
  // while it ends and is reaped.
  void processEndingWhileExaminedIsNotAlive() {
    std::atomic<int> watched{0};
    std::atomic<bool> stop{false};
    std::atomic<int> examined{0};
    std::thread watcher([&] {
      while (!stop.load()) {
        if (const int pid = watched.load(); pid > 0) {
          SegmentDirectory::processAlive(pid, 0);
          examined.fetch_add(1);
        }
      }
    });
    bool forked = true;
    bool anyStillAlive = false;
    for (int child = 0; child < 300 && forked; ++child) {
      const pid_t pid = ::fork();
      if (pid == 0)
        ::_exit(0);
      forked = pid > 0;
      watched.store(pid);
      ::waitpid(pid, nullptr, 0);
      anyStillAlive |= SegmentDirectory::processAlive(pid, 0);
    }
    stop.store(true);
    watcher.join();
    QVERIFY(forked);
    QVERIFY(!anyStillAlive);
    QVERIFY(examined.load() > 0);
  }

  // A segment of a live process that is not what it should be is reported,
  // kept, and does not stop the monitor from reading on.
  void damagedSegmentIsReported_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    AnalogDevice dev;
    QFile own(shmFile(control::monitorSegmentName()));
    QVERIFY(own.open(QIODevice::ReadOnly));
    // A copy of this process's segment, made to name the first process.
    QByteArray good = own.readAll();
    const int32_t pid = 1;
    const uint64_t anyStart = 0;
    good.replace(offsetof(ml::Segment, pid), sizeof pid,
                 QByteArray(reinterpret_cast<const char *>(&pid), sizeof pid));
    good.replace(
        offsetof(ml::Segment, startTicks), sizeof anyStart,
        QByteArray(reinterpret_cast<const char *>(&anyStart), sizeof anyStart));
    QByteArray version = good;
    version[offsetof(ml::Segment, version)] = 9;
    QByteArray slot = good;
    slot[offsetof(ml::Segment, devices) + offsetof(ml::DeviceSlot, kind)] = 77;
    QByteArray name = good;
    name.replace(offsetof(ml::Segment, program), ml::kNameBytes,
                 QByteArray(ml::kNameBytes, 'x'));
    QTest::newRow("garbage")
        << QByteArray(5000, '\x5a') << "not a monitor segment";
    QTest::newRow("empty") << QByteArray() << "truncated";
    QTest::newRow("truncated") << good.left(70000) << "truncated";
    QTest::newRow("other version") << version << "layout version 9";
    QTest::newRow("corrupted device") << slot << "device slot 0";
    QTest::newRow("unterminated name") << name << "corrupted";
  }
  void damagedSegmentIsReported() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QFile fake(shmFile(FakeSegment));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(bytes);
    fake.close();
    SegmentDirectory directory;
    const auto entries = directory.scan();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [](const auto &e) { return e.pid == 1; });
    QVERIFY(it != entries.end());
    QVERIFY2(QString::fromStdString(it->error).contains(error),
             it->error.c_str());
    QVERIFY(QFile::exists(fake.fileName()));
  }

  // Cut short while the monitor has it open: each read says so, none faults.
  void segmentTruncatedUnderTheReader() {
    AnalogDevice dev;
    QFile own(shmFile(control::monitorSegmentName()));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QFile fake(shmFile(FakeSegment));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(own.readAll());
    fake.close();
    SegmentReader reader;
    QVERIFY2(reader.open(FakeSegment), reader.error().c_str());
    QVERIFY(reader.state(0));
    QVERIFY(fake.resize(200));
    QVERIFY(!reader.state(0));
    QVERIFY(QString::fromStdString(reader.error()).contains("truncated"));
    uint64_t cursor = 0;
    QVERIFY(!reader.samples(0, SegmentReader::Stream::Input, cursor, 10));
    QVERIFY(!reader.devices());
    uint64_t callCursor = 0;
    QVERIFY(!reader.calls(callCursor));
  }
};

QTEST_GUILESS_MAIN(MonitorSegmentTest)
#include "tst_monitor_segment.moc"
