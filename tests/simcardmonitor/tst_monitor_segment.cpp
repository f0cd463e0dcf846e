// The monitor segment as the monitor meets it: what the card publishes, read
// back with the monitor's own reader; its permissions and life; segments of
// dead processes; and segments that are corrupted or cut short.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../simcard/AnalogDevice.h"
#include "MonitorProbe.h"
#include "MvSim.h"
#include "SegmentDirectory.h"
#include "SegmentReader.h"
#include "morvik_vez01.h"

namespace ml = monitorlayout;
using monitorprobe::find;

namespace {

template <class T> void put(QByteArray &bytes, size_t offset, const T &value) {
  bytes.replace(
      static_cast<qsizetype>(offset), sizeof value,
      QByteArray(reinterpret_cast<const char *>(&value), sizeof value));
}

template <class T> T valueAt(const QString &file, size_t offset) {
  QFile f(file);
  T value{};
  if (f.open(QIODevice::ReadOnly) && f.seek(static_cast<qint64>(offset)))
    f.read(reinterpret_cast<char *>(&value), sizeof value);
  return value;
}

bool write(const QString &file, const QByteArray &bytes) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Holds a segment file's lock as the card of a live process does (from
// another process-id namespace, as far as the folder can tell).
class LiveOwner {
public:
  explicit LiveOwner(const QString &file)
      : fd_(::open(file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~LiveOwner() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  LiveOwner(const LiveOwner &) = delete;
  LiveOwner &operator=(const LiveOwner &) = delete;
  bool locked() const { return locked_; }

private:
  int fd_;
  bool locked_ = false;
};

// The name of a segment of a process that does not run here.
const QString kFakeName = QString(ml::kNamePrefix) + "999999999";

const SegmentDirectory::Entry *
entryOf(const std::vector<SegmentDirectory::Entry> &entries, int pid) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [pid](const auto &e) { return e.pid == pid; });
  return it == entries.end() ? nullptr : &*it;
}

} // namespace

class MonitorSegmentTest : public QObject {
  Q_OBJECT

  // The card and the monitor both use this private folder, as do the
  // programs the tests start.
  QTemporaryDir folder_;

  QString path(const QString &name) const { return folder_.filePath(name); }

  // A segment as this process's card makes it, but named and marked as of
  // the process `pid`, which holds no lock on it.
  QByteArray segmentOf(int32_t pid) {
    AnalogDevice dev;
    QFile own(QString::fromStdString(mvsim::monitorSegmentPath()));
    if (!own.open(QIODevice::ReadOnly))
      return {};
    QByteArray bytes = own.readAll();
    put(bytes, offsetof(ml::Segment, pid), pid);
    return bytes;
  }

  // Starts the player and finds its segment as the monitor does.
  std::optional<SegmentDirectory::Entry>
  startPlayer(QProcess &player, const QStringList &args = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORVIK_VEZ01_MONITOR_DIR", folder_.path());
    player.setProcessEnvironment(env);
    player.start(CARDPLAYER, args);
    if (!player.waitForReadyRead(30000))
      return std::nullopt;
    SegmentDirectory directory(folder_.path().toStdString());
    const auto entries = directory.scan();
    const auto *entry = entryOf(entries, static_cast<int>(player.processId()));
    if (!entry || !entry->error.empty() || entry->program != "cardplayer")
      return std::nullopt;
    return *entry;
  }

private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    qputenv("MORVIK_VEZ01_MONITOR_DIR", folder_.path().toLocal8Bit());
  }
  void init() {
    QCOMPARE(mvsim::reset("[card]\nclock = \"virtual\"\n"), std::string());
  }
  void cleanup() {
    mvsim::reset();
    QDir dir(folder_.path());
    for (const QString &name :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                       QDir::NoDotAndDotDot))
      QVERIFY(dir.remove(name));
  }

  void publishesStreamsCountersAndCalls() {
    AnalogDevice analog;
    int32_t counterHandle = 0;
    QCOMPARE(Mv_Init_Driver(&counterHandle, "EXAM_COUNTER"), 0);
    SegmentReader reader;
    QVERIFY2(reader.open(mvsim::monitorSegmentPath()), reader.error().c_str());
    QCOMPARE(reader.pid(),
             static_cast<int>(QCoreApplication::applicationPid()));
    QCOMPARE(reader.program(), std::string("tst_monitor_segment"));
    // The calls are listed from the moment a monitor watches.
    QVERIFY(reader.watch());
    mvsim::publishNow();
    const size_t callsBefore = mvsim::journal().size();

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
    QCOMPARE(Mv_Start_Generating(analog.h), MV_ERR_ALREADY_RUNNING);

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
    mvsim::advanceMs(1300.2);
    QVERIFY(reader.watch());
    mvsim::publishNow();

    const auto state = reader.state(mf->slot);
    QVERIFY(state);
    QCOMPARE(state->simTimeNs, mvsim::nowNs());
    QCOMPARE(state->out.played, uint64_t{1300});
    QVERIFY(state->out.running && state->out.repeated && state->in.running);
    QCOMPARE(state->in.acquired, uint64_t{2601});
    QCOMPARE(state->in.pending, uint64_t{2601});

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
    mvsim::advanceMs(10.0);
    QVERIFY(reader.watch());
    mvsim::publishNow();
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
             mvsim::counterValue(counterHandle, 3).value());
    QVERIFY(counters->counters[3].value > 0);
    QVERIFY(counters->counters[3].running);
    QVERIFY(!counters->counters[4].running);
    QCOMPARE(
        counters->counters[3].range,
        static_cast<uint32_t>(
            mvsim::counterParameter(counterHandle, 3, CNT_PAR_RANGE).value()));

    uint64_t callCursor = 0;
    const auto calls = reader.calls(callCursor);
    QVERIFY(calls);
    QCOMPARE(calls->size(), mvsim::journal().size() - callsBefore);
    QVERIFY(calls->back().text.find("Mv_Start_Generating") !=
            std::string::npos);
    QCOMPARE(calls->back().result, MV_ERR_ALREADY_RUNNING);
    QCOMPARE(calls->back().text, mvsim::journalLines().back());
    QVERIFY(Mv_Close_Driver(counterHandle) == 0);
    const auto more = reader.calls(callCursor);
    QVERIFY(more);
    QCOMPARE(more->size(), size_t{1});
    QVERIFY(more->front().text.find("Mv_Close_Driver") != std::string::npos);
  }

  // Both rings, read as a monitor reads them, hold every sample in order
  // across their end: the output as played from a table whose length lines
  // up with nothing, and the input reading it back, published in pieces
  // that begin anywhere in the ring.
  void ringsHoldEverySampleAcrossTheirWrap() {
    AnalogDevice analog;
    SegmentReader reader;
    QVERIFY2(reader.open(mvsim::monitorSegmentPath()), reader.error().c_str());
    QVERIFY(reader.watch());
    mvsim::publishNow();
    std::vector<uint32_t> table(997);
    for (uint32_t i = 0; i < table.size(); ++i)
      table[i] = (i * 37 + 5) % 4096;
    QCOMPARE(analog.configureOutput(100000.0, 1), 0);
    QCOMPARE(analog.offer(table), int64_t{997});
    QCOMPARE(analog.configureInput(100000.0), 0);
    QCOMPARE(Mv_Start_Generating(analog.h), 0);
    QCOMPARE(Mv_Start_Acquisition(analog.h, 2), 0);
    const auto devices = reader.devices();
    QVERIFY(devices && !devices->empty());
    const int slot = devices->front().slot;

    std::vector<uint16_t> out;
    std::vector<uint16_t> in;
    uint64_t outCursor = 0;
    uint64_t inCursor = 0;
    while (in.size() < ml::kRingSamples + 200000) {
      mvsim::advanceMs(70.31);
      QVERIFY(reader.watch());
      mvsim::publishNow();
      const auto o = reader.samples(slot, SegmentReader::Stream::Output,
                                    outCursor, ml::kRingSamples);
      const auto i = reader.samples(slot, SegmentReader::Stream::Input,
                                    inCursor, ml::kRingSamples);
      QVERIFY(o && i);
      out.insert(out.end(), o->codes.begin(), o->codes.end());
      in.insert(in.end(), i->codes.begin(), i->codes.end());
    }
    for (size_t k = 0; k < out.size(); ++k) {
      if (out[k] != table[k % table.size()])
        QFAIL(qPrintable(QString("output sample %1 differs").arg(k)));
    }
    QVERIFY(in.size() <= out.size() + 1);
    for (size_t k = 0; k < std::min(in.size(), out.size()); ++k) {
      if (in[k] != out[k])
        QFAIL(qPrintable(QString("input sample %1 differs").arg(k)));
    }
  }

  // Unwatched, a program's card shows only itself and its devices: no
  // states, samples or calls. A monitor that starts watching gets them; a
  // monitor that stops renewing its watch (it ended, or was killed) stops
  // them again. A watch further ahead than the card allows is not believed.
  void publishesOnlyWhileWatched() {
    QProcess player;
    const auto entry = startPlayer(player, {"counters"});
    QVERIFY(entry);
    QCOMPARE(entry->devices.size(), size_t{2});
    const int slot = find(entry->devices, "EXAM_GENERATE")->slot;
    const QString file = QString::fromStdString(entry->segment);
    const size_t written =
        offsetof(ml::Segment, devices) + slot * sizeof(ml::DeviceSlot) +
        offsetof(ml::DeviceSlot, output) + offsetof(ml::Ring, written);
    const size_t sequence = offsetof(ml::Segment, devices) +
                            slot * sizeof(ml::DeviceSlot) +
                            offsetof(ml::DeviceSlot, sequence);
    const auto nothingPublished = [&] {
      return valueAt<uint64_t>(file, written) == 0 &&
             valueAt<uint64_t>(file, sequence) == 0 &&
             valueAt<uint64_t>(file, offsetof(ml::Segment, callsWritten)) == 0;
    };
    // The player streams 10,000 samples a second all along.
    QVERIFY(nothingPublished());
    QTest::qWait(500);
    QVERIFY(nothingPublished());

    // A watch that claims an hour is a monitor's fault, not a request.
    {
      QFile segment(file);
      QVERIFY(segment.open(QIODevice::ReadWrite));
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const int64_t hour = (int64_t{now.tv_sec} + 3600) * 1'000'000'000;
      QVERIFY(segment.seek(offsetof(ml::Segment, watchedUntilNs)));
      segment.write(reinterpret_cast<const char *>(&hour), sizeof hour);
      QVERIFY(segment.seek(offsetof(ml::Segment, watchTicket)));
      const uint32_t ticket = 77;
      segment.write(reinterpret_cast<const char *>(&ticket), sizeof ticket);
    }
    QTest::qWait(500);
    QVERIFY(nothingPublished());

    SegmentReader reader;
    QVERIFY(reader.open(entry->segment));
    uint64_t cursor = 0;
    std::vector<uint16_t> got;
    const auto watchAndRead = [&] {
      reader.watch();
      const auto state = reader.state(slot);
      if (const auto samples = reader.samples(
              slot, SegmentReader::Stream::Output, cursor, 100000))
        got.insert(got.end(), samples->codes.begin(), samples->codes.end());
      return state && state->out.running && got.size() > 100;
    };
    QTRY_VERIFY_WITH_TIMEOUT(watchAndRead(), 30000);
    QVERIFY(std::all_of(got.begin(), got.end(), // the player's ramp
                        [](uint16_t code) { return code % 4 == 0; }));

    // The watch is no longer renewed: the card stops publishing.
    const auto settled = [&] {
      const uint64_t before = valueAt<uint64_t>(file, written);
      QTest::qWait(300);
      return valueAt<uint64_t>(file, written) == before;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
    QVERIFY(settled());
    // And starts again for the next watch.
    const uint64_t stopped = valueAt<uint64_t>(file, written);
    QTRY_VERIFY_WITH_TIMEOUT(
        reader.watch() && valueAt<uint64_t>(file, written) > stopped, 30000);
    player.kill();
    QVERIFY(player.waitForFinished(30000));
  }

  void segmentIsOwnerOnlyAndGoesWithTheLastDevice() {
    std::string name;
    {
      AnalogDevice dev;
      name = mvsim::monitorSegmentPath();
      QVERIFY(QString::fromStdString(name).startsWith(folder_.path()));
      struct stat st {};
      QCOMPARE(::stat(name.c_str(), &st), 0);
      QCOMPARE(st.st_mode & 07777, mode_t{0600});
      QCOMPARE(st.st_uid, ::getuid());
    }
    QVERIFY(!QFile::exists(QString::fromStdString(name)));
    QCOMPARE(mvsim::monitorSegmentPath(), std::string());
  }

  // A killed program cannot remove its segment: the monitor does, and so
  // does the card of the next program that starts.
  void segmentOfKilledProcessIsRemoved_data() {
    QTest::addColumn<bool>("byMonitor");
    QTest::newRow("by the monitor") << true;
    QTest::newRow("by the next program's card") << false;
  }
  void segmentOfKilledProcessIsRemoved() {
    QFETCH(bool, byMonitor);
    QProcess player;
    const auto entry = startPlayer(player);
    QVERIFY(entry);
    const int pid = entry->pid;
    QCOMPARE(entry->devices.size(), size_t{1});
    QCOMPARE(entry->devices[0].name, std::string("EXAM_GENERATE"));
    const std::string segment = entry->segment;
    const QString file = QString::fromStdString(segment);
    player.kill();
    QVERIFY(player.waitForFinished(30000));
    QVERIFY(QFile::exists(file)); // a killed process cannot remove it
    if (byMonitor) {
      SegmentDirectory directory(folder_.path().toStdString());
      QVERIFY(!entryOf(directory.scan(), pid));
      QCOMPARE(directory.removed(), std::vector<std::string>{segment});
    } else {
      AnalogDevice next;
      QCOMPARE(next.openCode, 0);
    }
    QVERIFY(!QFile::exists(file));
  }

  // What the monitor and the card remove from the folder: only a segment of
  // the card's layout whose owner's lock is gone; never a live segment
  // (also one whose process id means nothing here, as in another
  // process-id namespace), another file named like one, a link, or a FIFO
  // (which must not block either).
  void onlyAbandonedSegmentsAreRemoved_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QString>("error"); // what the monitor lists it with
    QTest::newRow("abandoned segment") << "abandoned" << true << "";
    QTest::newRow("live, another namespace") << "live" << false << "";
    QTest::newRow("live, corrupted device slot")
        << "live slot" << false << "místo zařízení 0";
    QTest::newRow("live, unterminated name")
        << "live name" << false << "poškozen";
    QTest::newRow("garbage") << "garbage" << false << "není segment monitoru";
    QTest::newRow("empty") << "empty" << false << "zkrácený";
    QTest::newRow("cut short") << "short" << false << "zkrácený";
    QTest::newRow("other version")
        << "version" << false << "rozvržení verze 9, tento monitor čte verzi";
    QTest::newRow("link to a segment") << "link" << false << "symbolický odkaz";
    QTest::newRow("FIFO") << "fifo" << false << "není obyčejný soubor";
  }
  void onlyAbandonedSegmentsAreRemoved() {
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QFETCH(QString, error);
    const QByteArray good = segmentOf(999999999);
    QVERIFY(good.size() == sizeof(ml::Segment));
    QByteArray version = good;
    version[offsetof(ml::Segment, version)] = 9;
    QByteArray slot = good;
    slot[offsetof(ml::Segment, devices) + offsetof(ml::DeviceSlot, kind)] = 77;
    QByteArray name = good;
    name.replace(offsetof(ml::Segment, program), ml::kNameBytes,
                 QByteArray(ml::kNameBytes, 'x'));
    const QString file = path(kFakeName);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("segment");
    QVERIFY(write(target, good));
    if (kind == "abandoned" || kind == "live")
      QVERIFY(write(file, good));
    else if (kind == "live slot")
      QVERIFY(write(file, slot));
    else if (kind == "live name")
      QVERIFY(write(file, name));
    else if (kind == "garbage")
      QVERIFY(write(file, QByteArray(5000, '\x5a')));
    else if (kind == "empty")
      QVERIFY(write(file, {}));
    else if (kind == "short")
      QVERIFY(write(file, good.left(70000)));
    else if (kind == "version")
      QVERIFY(write(file, version));
    else if (kind == "link")
      QVERIFY(QFile::link(target, file));
    else if (kind == "fifo")
      QCOMPARE(::mkfifo(file.toLocal8Bit().constData(), 0600), 0);
    const bool live = kind.startsWith("live");
    const LiveOwner owner(live ? file : QString());
    QCOMPARE(owner.locked(), live);

    SegmentDirectory directory(folder_.path().toStdString());
    const auto entries = directory.scan();
    const auto listed =
        std::find_if(entries.begin(), entries.end(), [&](const auto &e) {
          return e.segment == file.toStdString();
        });
    QCOMPARE(QFileInfo::exists(file) || QFileInfo(file).isSymLink(), !removed);
    QCOMPARE(listed == entries.end(), removed);
    if (!removed) {
      QVERIFY2(QString::fromStdString(listed->error).contains(error),
               listed->error.c_str());
      // The card of a program that starts leaves it as well.
      AnalogDevice dev;
      QCOMPARE(dev.openCode, 0);
      QVERIFY(QFileInfo::exists(file) || QFileInfo(file).isSymLink());
    }
    QVERIFY(QFile::exists(target)); // a link is never followed
    QCOMPARE(QFile(target).size(), qint64(sizeof(ml::Segment)));
  }

  // A live segment that claims more than its rings hold: every read
  // returns, with no more than the rings' size.
  void claimsBeyondTheRingsAreBounded() {
    QByteArray bytes = segmentOf(999999999);
    put(bytes, offsetof(ml::Segment, callsWritten), ~uint64_t{0});
    const size_t ring =
        offsetof(ml::Segment, devices) + offsetof(ml::DeviceSlot, output);
    put(bytes, ring + offsetof(ml::Ring, written), ~uint64_t{0});
    put(bytes, ring + offsetof(ml::Ring, runStart), uint64_t{0});
    put(bytes, ring + offsetof(ml::Ring, channels), uint32_t{1});
    put(bytes, ring + offsetof(ml::Ring, channelMask), uint32_t{1});
    const QString file = path(kFakeName);
    QVERIFY(write(file, bytes));
    const LiveOwner owner(file);
    SegmentReader reader;
    QVERIFY2(reader.open(file.toStdString()), reader.error().c_str());
    for (uint64_t start : {uint64_t{0}, ~uint64_t{0} - 3}) {
      uint64_t cursor = start;
      const auto calls = reader.calls(cursor);
      QVERIFY(calls);
      QVERIFY(calls->size() < ml::kCallSlots);
      QCOMPARE(cursor, ~uint64_t{0});
      uint64_t sampleCursor = start;
      const auto samples = reader.samples(0, SegmentReader::Stream::Output,
                                          sampleCursor, ~uint64_t{0} / 4);
      QVERIFY(samples);
      QVERIFY(samples->codes.size() <= ml::kRingSamples);
    }
  }

  // Cut short while the monitor has it open: each read says so, none faults.
  void segmentTruncatedUnderTheReader() {
    const QString file = path(kFakeName);
    QVERIFY(write(file, segmentOf(999999999)));
    const LiveOwner owner(file);
    SegmentReader reader;
    QVERIFY2(reader.open(file.toStdString()), reader.error().c_str());
    QVERIFY(reader.state(0));
    QVERIFY(reader.watch());
    QVERIFY(QFile::resize(file, 200));
    QVERIFY(!reader.state(0));
    QVERIFY(QString::fromStdString(reader.error()).contains("zkrácený"));
    uint64_t cursor = 0;
    QVERIFY(!reader.samples(0, SegmentReader::Stream::Input, cursor, 10));
    QVERIFY(!reader.devices());
    uint64_t callCursor = 0;
    QVERIFY(!reader.calls(callCursor));
    QVERIFY(!reader.history(0));
    QVERIFY(QFile::resize(file, 0));
    reader.watch(); // nothing to wake, and no fault
  }
};

QTEST_GUILESS_MAIN(MonitorSegmentTest)
#include "tst_monitor_segment.moc"
