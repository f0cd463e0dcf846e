// What a monitor that comes late learns from a real program of the card:
// rates that hold steady because they come from the card's own stamps,
// totals counted from the program's start, and the minute of buffer levels
// (with its underrun) that the card kept before anyone watched.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "LevelPlot.h"
#include "MonitorProbe.h"
#include "MonitorWindow.h"
#include "PlotStyle.h"
#include "RateMeter.h"
#include "SegmentDirectory.h"
#include "SegmentReader.h"

namespace ml = monitorlayout;
using monitorprobe::find;
using monitorprobe::hasColour;

class MonitorTotalsTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;

  std::optional<SegmentDirectory::Entry> startPlayer(QProcess &player,
                                                     const QStringList &args) {
    player.start(CARDPLAYER, args);
    if (!player.waitForReadyRead(30000) || player.readLine() != "ready\n")
      return std::nullopt;
    SegmentDirectory directory(folder_.path().toStdString());
    for (const auto &entry : directory.scan()) {
      if (entry.pid == static_cast<int>(player.processId()) &&
          entry.error.empty())
        return entry;
    }
    return std::nullopt;
  }

private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    qputenv("MORVIK_VEZ01_MONITOR_DIR", folder_.path().toLocal8Bit());
    qunsetenv("MORVIK_VEZ01_CONFIG"); // the card's own rates
  }

  // The program's interrupt timer ticks at 5 Hz and counter 0 counts 10
  // pulses a second; a monitor that starts a second later measures both
  // steadily, and its totals are the program's own.
  void ratesAndTotalsFromTheCardsClock() {
    QProcess player;
    const auto entry = startPlayer(player, {"counters", "irq=5"});
    QVERIFY(entry);
    const auto *counter = find(entry->devices, "EXAM_COUNTER");
    QVERIFY(counter);
    QTest::qWait(1000);
    SegmentReader reader;
    QVERIFY2(reader.open(entry->segment), reader.error().c_str());
    RateMeter irqRate;
    RateMeter countRate;
    const auto read = [&] {
      reader.watch();
      const auto state = reader.state(counter->slot);
      if (!state)
        return std::optional<ml::DeviceState>();
      irqRate.add(state->simTimeNs, double(state->irq.raised),
                  state->irqRaisedAtNs);
      countRate.addWrapping(state->simTimeNs, state->counters[0].value,
                            state->counters[0].range,
                            state->counters[0].valueSinceNs);
      return state;
    };
    QTRY_VERIFY_WITH_TIMEOUT(read() && irqRate.rate() && countRate.rate(),
                             30000);
    // Totals from the program's start, not from when the watch began.
    const auto first = read();
    QVERIFY(first);
    QVERIFY2(first->irq.raised >= 5,
             qPrintable(QString::number(first->irq.raised)));
    QVERIFY(first->irq.taken + 1 >= first->irq.raised);
    for (int reading = 0; reading < 10; ++reading) {
      for (int i = 0; i < 5; ++i) {
        QTest::qWait(60);
        QVERIFY(read());
      }
      const auto irq = irqRate.rate();
      const auto count = countRate.rate();
      QVERIFY(irq && count);
      QVERIFY2(std::abs(irq->perSecond - 5.0) < 0.1,
               qPrintable(QString::number(irq->perSecond)));
      QVERIFY2(std::abs(count->perSecond - 10.0) < 0.2,
               qPrintable(QString::number(count->perSecond)));
      QVERIFY(irq->seconds >= 0.99 && count->seconds >= 0.99);
    }

    // Stopped, the program's own counts and the published ones agree.
    player.write("stop\n");
    QVERIFY(player.waitForReadyRead(30000));
    const QList<QByteArray> words = player.readLine().trimmed().split(' ');
    QCOMPARE(words.size(), 4);
    QCOMPARE(words[0], QByteArray("taken"));
    const uint64_t taken = words[1].toULongLong();
    const uint32_t value = words[3].toUInt();
    QVERIFY(taken > 10);
    QTRY_VERIFY_WITH_TIMEOUT(read() && read()->irq.taken == taken &&
                                 !read()->counters[0].running,
                             30000);
    const auto last = read();
    QCOMPARE(last->irq.raised, taken);
    QCOMPARE(last->counters[0].value, value);
    player.kill();
    QVERIFY(player.waitForFinished(30000));
  }

  // The output runs dry a second after it started, before any monitor
  // watched: the card kept the levels and the underrun, and a window that
  // comes later draws them.
  void historyKeptBeforeAnyMonitor() {
    QProcess player;
    const auto entry = startPlayer(player, {"underrun", "1000"});
    QVERIFY(entry);
    const auto *analog = find(entry->devices, "EXAM_GENERATE");
    QVERIFY(analog);
    SegmentReader reader;
    QVERIFY2(reader.open(entry->segment), reader.error().c_str());
    // Nobody watches: the history is written all the same.
    const auto underrunSeen = [&] {
      const auto history = reader.history(analog->slot);
      return history && !history->empty() && history->back().underrun;
    };
    QTRY_VERIFY_WITH_TIMEOUT(underrunSeen(), 30000);
    QTest::qWait(500); // the card has nothing more to add
    const auto history = reader.history(analog->slot);
    QVERIFY(history);
    QVERIFY2(history->size() >= 8 && history->size() <= 13,
             qPrintable(QString::number(history->size())));
    const auto marks =
        std::count_if(history->begin(), history->end(),
                      [](const auto &point) { return point.underrun; });
    QCOMPARE(marks, 1);
    // The mark lies a second (1000 samples at 1000 a second) after the
    // stream's first point, to within a step of the history.
    const double at =
        double(history->back().simTimeNs - history->front().simTimeNs) / 1e9;
    QVERIFY2(at > 0.85 && at < 1.25, qPrintable(QString::number(at)));
    QVERIFY(history->front().output > 0.0); // the ramp, queued
    QVERIFY(history->back().output == 0.0);
    QCOMPARE(reader.state(analog->slot)->simTimeNs, -1); // never published

    // A window that selects the program a while later draws the underrun's
    // mark where it happened (60 s across the plot), not where the window
    // first read the program's count of underruns.
    QTest::qWait(2000);
    MonitorWindow window(folder_.path());
    window.show();
    window.scanProcesses();
    QVERIFY(window.choose(static_cast<int>(player.processId())));
    auto *levels = window.findChild<LevelPlot *>();
    QVERIFY(levels);
    QTRY_VERIFY_WITH_TIMEOUT(
        hasColour(levels->grab().toImage(), plotstyle::kAlarm.rgb()), 30000);
    QTest::qWait(500);
    const QImage image = levels->grab().toImage();
    QVERIFY(reader.watch());
    QTRY_VERIFY_WITH_TIMEOUT(reader.state(analog->slot)->simTimeNs >= 0, 30000);
    const double age = double(reader.state(analog->slot)->simTimeNs -
                              history->back().simTimeNs) /
                       1e9;
    const int width = image.width() - plotstyle::kLeft - plotstyle::kRight;
    const double expected =
        image.width() - plotstyle::kRight - 1 - age / 60.0 * (width - 1);
    int x = 0;
    while (x < image.width() &&
           image.pixel(x, image.height() / 2) != plotstyle::kAlarm.rgb())
      ++x;
    QVERIFY2(std::abs(x - expected) < width / 60.0,
             qPrintable(QStringLiteral("mark at %1, expected %2 (%3 s ago)")
                            .arg(x)
                            .arg(expected)
                            .arg(age)));
    player.kill();
    QVERIFY(player.waitForFinished(30000));
  }
};

QTEST_MAIN(MonitorTotalsTest)
#include "tst_monitor_totals.moc"
