// The monitor's window watching a real program of the card, and the
// oscilloscope's reduction and trigger on small buffers.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>

#include "MonitorProbe.h"
#include "MonitorRecording.h"
#include "MonitorWindow.h"
#include "PlotStyle.h"
#include "TraceBuffer.h"
#include "TracePlot.h"
#include "morvik_vez01.h"

using monitorprobe::hasColour;

namespace {

TraceBuffer bufferOf(const std::vector<uint16_t> &codes, double rate = 1000.0) {
  TraceBuffer buffer;
  SegmentReader::Samples samples;
  samples.channels = 1;
  samples.channelMask = 1;
  samples.rate = rate;
  samples.codes = codes;
  buffer.append(samples);
  return buffer;
}

std::vector<uint16_t> sine(size_t length, double period, size_t phase = 0) {
  std::vector<uint16_t> codes(length);
  for (size_t i = 0; i < length; ++i)
    codes[i] = static_cast<uint16_t>(std::lround(
        2048 + 1500 * std::sin(2 * M_PI * double(i + phase) / period)));
  return codes;
}

// The screen as drawing it without the envelope would find it: the start
// by looking at every frame for the edge, and every column by a pass over
// its samples.
uint64_t directStart(const TraceBuffer &buffer, uint64_t frames, bool trigger,
                     int level) {
  const uint64_t total = buffer.frames();
  const uint64_t newest = total > frames ? total - frames : 0;
  if (!trigger || total < 2)
    return newest;
  const uint64_t reach = std::max<uint64_t>(frames, 16);
  const uint64_t stop = newest > reach ? newest - reach : 0;
  for (uint64_t i = std::max<uint64_t>(newest, 1); i > stop; --i) {
    if (i < total && buffer.code(i - 1, 0) < level &&
        buffer.code(i, 0) >= level)
      return i;
  }
  return newest;
}

std::vector<TracePlot::Column> directColumns(const TraceBuffer &buffer,
                                             uint32_t channel, uint64_t first,
                                             uint64_t frames, int width) {
  std::vector<TracePlot::Column> columns(static_cast<size_t>(width));
  const uint64_t end = std::min(buffer.frames(), first + frames);
  for (int x = 0; x < width; ++x) {
    const uint64_t a = first + frames * uint64_t(x) / uint64_t(width);
    const uint64_t b =
        std::max(first + frames * uint64_t(x + 1) / uint64_t(width), a + 1);
    TracePlot::Column &c = columns[static_cast<size_t>(x)];
    for (uint64_t f = a; f < std::min(b, end); ++f) {
      const int v = buffer.code(f, channel);
      c = c.empty ? TracePlot::Column{v, v, false}
                  : TracePlot::Column{std::min(c.min, v), std::max(c.max, v),
                                      false};
    }
  }
  return columns;
}

// A segment of one multifunction device, EXAM_GENERATE, of a process that
// is said to be `pid`, as the card fills it.
QByteArray segmentOf(int32_t pid, const char *program) {
  namespace ml = monitorlayout;
  QByteArray bytes(sizeof(ml::Segment), '\0');
  const auto put = [&bytes](size_t at, auto value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
  };
  bytes.replace(0, sizeof ml::kMagic,
                QByteArray(ml::kMagic, sizeof ml::kMagic));
  put(offsetof(ml::Segment, version), ml::kVersion);
  put(offsetof(ml::Segment, segmentBytes),
      static_cast<uint32_t>(sizeof(ml::Segment)));
  put(offsetof(ml::Segment, pid), pid);
  bytes.replace(offsetof(ml::Segment, program), int(std::strlen(program)),
                QByteArray(program));
  const size_t slot = offsetof(ml::Segment, devices);
  put(slot + offsetof(ml::DeviceSlot, kind), uint32_t{ml::kMultifunction});
  bytes.replace(slot + offsetof(ml::DeviceSlot, name), 13,
                QByteArray("EXAM_GENERATE"));
  return bytes;
}

} // namespace

class MonitorWindowTest : public QObject {
  Q_OBJECT

  // The segments' folder of the monitor and of the programs it watches.
  QTemporaryDir folder_;

private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true); // the window's settings
    QVERIFY(folder_.isValid());
    qputenv("MORVIK_VEZ01_MONITOR_DIR", folder_.path().toLocal8Bit());
  }
  void cleanup() { QVERIFY(QApplication::topLevelWidgets().isEmpty()); }

  // Each pixel column holds the smallest and the largest sample in it.
  void reductionKeepsTheExtremesOfEachColumn() {
    const TraceBuffer buffer = bufferOf({10, 20, 4000, 30, 0, 50, 60, 70});
    const auto columns = TracePlot::reduce(buffer, 0, 0, 8, 4);
    QCOMPARE(columns.size(), size_t{4});
    const int expected[4][2] = {{10, 20}, {30, 4000}, {0, 50}, {60, 70}};
    for (int x = 0; x < 4; ++x) {
      QVERIFY(!columns[x].empty);
      QCOMPARE(columns[x].min, expected[x][0]);
      QCOMPARE(columns[x].max, expected[x][1]);
    }
    // A screen longer than the samples: the columns past the newest stay
    // empty.
    const auto wide = TracePlot::reduce(buffer, 0, 4, 100, 10);
    QCOMPARE(wide[0].min, 0);
    QCOMPARE(wide[0].max, 70);
    QVERIFY(wide[1].empty && wide[9].empty);
  }

  // The envelope kept as the samples arrive gives the screen that a pass
  // over every sample gives: the same start and the same columns, over time
  // bases from a few frames to more than the buffer holds, plot widths, and
  // trigger levels that a signal crosses often, seldom or never. The
  // samples arrive in uneven pieces and wrap the buffer's ring several
  // times; two channels, so that each keeps its own envelope.
  void envelopeDrawsWhatTheSamplesDo() {
    const double rate = 20000.0;
    struct Signal {
      const char *name;
      uint16_t (*code)(uint64_t n);
    };
    const Signal shapes[] = {
        {"sine with noise",
         [](uint64_t n) {
           return static_cast<uint16_t>(
               2048 + 1500 * std::sin(double(n) / 900.0) + (n * 7919) % 97);
         }},
        {"square",
         [](uint64_t n) { return uint16_t(n / 3001 % 2 ? 4000 : 90); }},
        {"slow ramp", [](uint64_t n) { return uint16_t(n / 40 % 4096); }},
    };
    for (const Signal &signal : shapes) {
      TraceBuffer buffer(2.0); // 40,000 frames
      SegmentReader::Samples samples;
      samples.channels = 2;
      samples.channelMask = 0b101;
      samples.rate = rate;
      uint64_t n = 0;
      for (int piece = 0; piece < 60; ++piece) {
        samples.codes.resize(2 * (100 + (piece * 3571) % 2900));
        for (size_t i = 0; i < samples.codes.size(); i += 2, ++n) {
          samples.codes[i] = signal.code(n);
          samples.codes[i + 1] = uint16_t(4095 - signal.code(n * 3));
        }
        buffer.append(samples);
        if (piece % 20 != 19)
          continue;
        QVERIFY(buffer.frames() > 0);
        for (double seconds : {0.001, 0.01, 0.2, 1.0, 2.0, 10.0}) {
          const auto frames = static_cast<uint64_t>(seconds * rate);
          for (int level : {0, 91, 2048, 4000, 4095}) {
            for (bool trigger : {false, true}) {
              const QByteArray where =
                  QByteArray(signal.name) + ", " + QByteArray::number(seconds) +
                  " s, level " + QByteArray::number(level) +
                  (trigger ? ", triggered" : ", free");
              const uint64_t first = TracePlot::screenStart(
                  buffer, frames, trigger, level, nullptr);
              QVERIFY2(first == directStart(buffer, frames, trigger, level),
                       where);
              for (int width : {1, 7, 333, 1000}) {
                for (uint32_t channel : {0u, 1u}) {
                  const auto kept =
                      TracePlot::reduce(buffer, channel, first, frames, width);
                  const auto direct =
                      directColumns(buffer, channel, first, frames, width);
                  for (int x = 0; x < width; ++x) {
                    const auto &k = kept[size_t(x)];
                    const auto &d = direct[size_t(x)];
                    QVERIFY2(
                        k.empty == d.empty &&
                            (k.empty || (k.min == d.min && k.max == d.max)),
                        where + ", column " + QByteArray::number(x));
                  }
                }
              }
            }
          }
        }
      }
    }
  }

  // A periodic signal stands still: whatever its phase when the screen is
  // taken, the screen starts at the same point of the period.
  void triggerHoldsAPeriodicSignalStill() {
    for (size_t extra : {0, 13, 37, 71}) {
      const TraceBuffer buffer = bufferOf(sine(1000 + extra, 100.0));
      bool triggered = false;
      const uint64_t start =
          TracePlot::screenStart(buffer, 250, true, 2048, &triggered);
      QVERIFY(triggered);
      QVERIFY(start + 250 <= buffer.frames());
      QCOMPARE(start % 100, uint64_t{0});
    }
    // No edge through the level: free-running, the newest screen.
    bool triggered = true;
    const TraceBuffer flat = bufferOf(std::vector<uint16_t>(500, 100));
    QCOMPARE(TracePlot::screenStart(flat, 200, true, 2048, &triggered),
             uint64_t{300});
    QVERIFY(!triggered);
  }

  // A shown plot draws again only what its new samples changed; what the
  // screen then shows is what a plot drawn whole from the same buffer
  // shows, over time bases, trigger settings, a signal that stops moving
  // (full-scale noise: its columns stay), one that hardly moves, and a
  // stop.
  void partialRepaintsShowTheWholeScreen() {
    struct Signal {
      const char *name;
      uint16_t (*code)(uint64_t n, int channel);
    };
    const Signal shapes[] = {
        {"sine",
         [](uint64_t n, int c) {
           return static_cast<uint16_t>(
               2048 + 1500 * std::sin(double(n) / (300.0 + c * 170)) +
               (n * 7919) % 97);
         }},
        {"noise",
         [](uint64_t n, int c) {
           return uint16_t((n * 2654435761u + uint64_t(c) * 977) % 4096);
         }},
        // Nearly flat: thin strips repainted, along the trigger level and
        // across the channels' names.
        {"slow ramps at the level",
         [](uint64_t n, int c) {
           return uint16_t(c == 0 ? 3010 - n / 200 : 2990 + n / 300);
         }},
        {"slow ramps at the names",
         [](uint64_t n, int c) {
           return uint16_t(c == 0 ? 250 - n / 100 : 150 + n / 150);
         }},
    };
    const struct {
      TracePlot::Trigger mode;
      int level;
    } triggers[] = {{TracePlot::Trigger::Free, 2048},
                    {TracePlot::Trigger::Automatic, 2048},
                    {TracePlot::Trigger::Normal, 3000}};
    for (const Signal &signal : shapes) {
      for (double seconds : {0.01, 0.1, 1.0}) {
        for (const auto &trigger : triggers) {
          TraceBuffer buffer(2.0);
          TracePlot shown(QStringLiteral("Výstup"));
          shown.resize(400, 150);
          shown.setBuffer(&buffer);
          shown.setTimeBase(seconds);
          shown.setTrigger(trigger.mode, trigger.level);
          shown.show();
          QVERIFY(QTest::qWaitForWindowExposed(&shown));
          SegmentReader::Samples samples;
          samples.channels = 2;
          samples.channelMask = 0b11;
          samples.rate = 10000.0;
          uint64_t n = 0;
          for (int piece = 0; piece < 8; ++piece) {
            samples.codes.resize(2 * (200 + (piece * 3571) % 1500));
            for (size_t i = 0; i < samples.codes.size(); i += 2, ++n) {
              samples.codes[i] = signal.code(n, 0);
              samples.codes[i + 1] = signal.code(n, 1);
            }
            buffer.append(samples);
            shown.setStopped(piece == 6);
            shown.refresh();
            QCoreApplication::processEvents();
            TracePlot whole(QStringLiteral("Výstup"));
            whole.resize(shown.size());
            whole.setBuffer(&buffer);
            whole.setTimeBase(seconds);
            whole.setTrigger(trigger.mode, trigger.level);
            whole.setStopped(piece == 6);
            const QImage expected =
                whole.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage onScreen = shown.screen()
                                        ->grabWindow(shown.winId())
                                        .toImage()
                                        .convertToFormat(QImage::Format_RGB32);
            QVERIFY2(onScreen == expected,
                     QByteArray(signal.name) + ", " +
                         QByteArray::number(seconds) + " s, trigger " +
                         QByteArray::number(int(trigger.mode)) + ", piece " +
                         QByteArray::number(piece));
          }
        }
      }
    }
  }

  // Normal mode holds the last triggered screen until the next edge, also
  // once the buffer no longer has its samples; automatic mode rolls on when
  // no edge comes. A pulse through the level, then the signal stays high:
  // held, the screen shows the pulse's low end.
  void normalTriggerHoldsTheLastScreen() {
    std::vector<uint16_t> step(50, 500);
    step.resize(100, 3500);
    step.resize(200, 500);
    const std::vector<uint16_t> high(1000, 3500);
    const auto lowHalfDrawn = [](TracePlot &plot) {
      const QImage image = plot.grab().toImage();
      for (int y = image.height() * 3 / 4; y < image.height() - 20; ++y) {
        for (int x = 60; x < image.width() - 60; ++x) {
          if (image.pixel(x, y) == qRgb(255, 220, 60))
            return true;
        }
      }
      return false;
    };
    for (auto mode :
         {TracePlot::Trigger::Normal, TracePlot::Trigger::Automatic}) {
      TraceBuffer buffer(2.0); // 2000 frames
      SegmentReader::Samples samples;
      samples.channels = 1;
      samples.channelMask = 1;
      samples.rate = 1000.0;
      samples.codes = step;
      buffer.append(samples);
      TracePlot plot(QStringLiteral("Výstup"));
      plot.resize(400, 200);
      plot.setBuffer(&buffer);
      plot.setTimeBase(0.1);
      plot.setTrigger(mode, 2048);
      QVERIFY(lowHalfDrawn(plot)); // the edge, triggered in both modes
      const bool normal = mode == TracePlot::Trigger::Normal;
      samples.codes = high;
      buffer.append(samples); // the edge lies back beyond the search
      QCOMPARE(lowHalfDrawn(plot), normal);
      for (int i = 0; i < 3; ++i)
        buffer.append(samples); // and out of the buffer
      QCOMPARE(lowHalfDrawn(plot), normal);
      samples.codes = step;
      buffer.append(samples); // a new edge replaces the held screen
      QVERIFY(lowHalfDrawn(plot));
    }
  }

  // The largest and the smallest code are drawn inside the frame, just
  // within its top and bottom lines, not under them; the plot tells a
  // screen reader the range it shows.
  void fullScaleTracesStayInsideTheFrame() {
    const QRgb firstChannel = qRgb(255, 220, 60);
    const struct {
      uint16_t code;
      int row; // from the frame's top; negative: from its bottom
    } cases[] = {{MV_SAMPLE_CODE_MAX, 1}, {0, -2}};
    for (const auto &c : cases) {
      const TraceBuffer buffer = bufferOf(std::vector<uint16_t>(500, c.code));
      TracePlot plot(QStringLiteral("Výstup"));
      plot.resize(400, 200);
      plot.setBuffer(&buffer);
      plot.setTimeBase(0.1);
      const QImage image = plot.grab().toImage();
      const int y = c.row > 0 ? plotstyle::kTop + c.row
                              : image.height() - plotstyle::kBottom + c.row;
      int drawn = 0;
      for (int x = plotstyle::kLeft + 2;
           x < image.width() - plotstyle::kRight - 2; ++x)
        drawn += image.pixel(x, y) == firstChannel;
      QVERIFY2(drawn > 200, QByteArray::number(c.code) + ": " +
                                QByteArray::number(drawn) + " pixels");
      const QString code = QString::number(c.code);
      QVERIFY2(plot.accessibleDescription().contains(
                   QStringLiteral("k0 od ") +
                   QString::number(plot.voltsOf(c.code), 'f', 2)) &&
                   plot.accessibleDescription().contains(
                       QStringLiteral("kód %1 až %1").arg(code)),
               qPrintable(plot.accessibleDescription()));
    }
  }

  // A real program of the card, watched until it is killed.
  void watchesARunningProgramUntilItEnds() {
    QProcess player;
    player.start(CARDPLAYER, {"counters"});
    QVERIFY(player.waitForReadyRead(30000));
    const int pid = static_cast<int>(player.processId());
    MonitorWindow window;
    window.show();
    window.scanProcesses();
    QVERIFY(window.choose(pid));
    auto *processes = window.findChild<QListWidget *>("processes");
    QCOMPARE(processes->currentItem()->text(),
             QStringLiteral("cardplayer (%1): EXAM_COUNTER, EXAM_GENERATE")
                 .arg(pid));
    window.findChild<QComboBox *>("timeBase")->setCurrentText("200 ms");

    // The output trace (its first channel's colour) and the calls.
    auto *calls = window.findChild<QListWidget *>("calls");
    const QList<TracePlot *> plots = window.findChildren<TracePlot *>();
    QCOMPARE(plots.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(
        hasColour(plots[0]->grab().toImage(), qRgb(255, 220, 60)) &&
            hasColour(plots[1]->grab().toImage(), qRgb(255, 220, 60)),
        30000);
    // The calls are listed from the moment the monitor watches.
    player.write("\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        !calls->findItems("Mv_Get_Buffer_Status", Qt::MatchContains).isEmpty(),
        30000);

    // Counter 0 counts 10 pulses a second; the timer raises 100 interrupts.
    auto *counters = window.findChild<QTableWidget *>("counters");
    QCOMPARE(counters->item(0, 3)->text(), QStringLiteral("ano"));
    // The rates come from the card's own stamps: close, and saying over
    // which window.
    const auto measured = [&](int row) {
      return counters->item(row, 4)->text().section(' ', 0, 0).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(measured(0) - 10.0) < 0.3 &&
                                 std::abs(measured(23) - 240.0) < 5.0,
                             30000);
    QVERIFY(counters->item(0, 4)->text().contains("(průměr za "));
    auto *interrupts = window.findChild<QLabel *>("interrupts");
    QTRY_VERIFY_WITH_TIMEOUT(interrupts->text().contains("sloučeno"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        interrupts->text().startsWith("Přerušení: 100.0/s (průměr za "), 30000);

    // The modes in irqdemo's words; only the counters the device has.
    QCOMPARE(counters->item(0, 1)->text(), QStringLiteral("X1"));
    QVERIFY(!counters->isRowHidden(23));

    // A second program starts: the watched one keeps its row and the
    // selection; then the watched one ends.
    QProcess other;
    other.start(CARDPLAYER);
    QVERIFY(other.waitForReadyRead(30000));
    const int otherPid = static_cast<int>(other.processId());
    window.scanProcesses();
    QCOMPARE(processes->currentItem()->data(Qt::UserRole).toInt(), pid);
    player.kill();
    QVERIFY(player.waitForFinished(30000));
    window.scanProcesses();
    // Its row is marked, its last picture stays until another is picked.
    QCOMPARE(processes->count(), 2);
    QVERIFY(
        processes->currentItem()->text().endsWith(QStringLiteral("— skončil")));
    QVERIFY(!counters->item(0, 0)->text().isEmpty());
    QVERIFY(calls->count() > 0);
    QVERIFY(hasColour(plots[0]->grab().toImage(), qRgb(255, 220, 60)));
    QVERIFY(window.findChild<QLabel *>("problem")->text().contains(
        QStringLiteral("skončil")));
    // The segment's removal is said beside the problem, not over it.
    QTRY_VERIFY_WITH_TIMEOUT(
        (window.scanProcesses(),
         window.findChild<QLabel *>("notice")->text().contains("Odstraněn")),
        30000);
    QVERIFY(window.findChild<QLabel *>("problem")->isVisible());

    // The other program: a multifunction device alone shows no counter
    // rows of a counter device.
    QVERIFY(window.choose(otherPid));
    QTRY_VERIFY_WITH_TIMEOUT(
        hasColour(plots[0]->grab().toImage(), qRgb(255, 220, 60)), 30000);
    QVERIFY(counters->isRowHidden(23));
    QVERIFY(
        processes->findItems(QString::number(pid), Qt::MatchContains).size() ==
        1);
    other.kill();
    QVERIFY(other.waitForFinished(30000));
  }

  // The window fits the screen it opens on, and opens again at the size
  // the user left it.
  // The button pulls the chosen device out of the running program and
  // plugs it in again: the program's calls answer the removal meanwhile,
  // and the list says which devices are out.
  void buttonUnplugsAndReplugsAProgramsDevice() {
    QProcess player;
    player.start(CARDPLAYER, {"counters"});
    QVERIFY(player.waitForReadyRead(30000));
    const int pid = static_cast<int>(player.processId());
    MonitorWindow window;
    window.show();
    window.scanProcesses();
    QVERIFY(window.choose(pid));
    auto *devices = window.findChild<QComboBox *>("plugDevices");
    auto *button = window.findChild<QPushButton *>("plugButton");
    QTRY_COMPARE_WITH_TIMEOUT(devices->count(), 2, 10000);
    const int generate = devices->findText("EXAM_GENERATE — připojeno");
    QVERIFY(generate >= 0);
    devices->setCurrentIndex(generate);
    QCOMPARE(button->text(), QStringLiteral("&Odpojit"));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(devices->currentText(),
                              QStringLiteral("EXAM_GENERATE — odpojeno"),
                              10000);
    QCOMPARE(button->text(), QStringLiteral("Připo&jit"));
    QVERIFY(devices->findText("EXAM_COUNTER — připojeno") >= 0);
    auto *calls = window.findChild<QListWidget *>("calls");
    // The player calls on: its device answers 38.
    const auto removedCalls = [&] {
      player.write("\n");
      return calls->findItems("= 38 (device removed)", Qt::MatchContains)
          .size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(removedCalls() > 0, 30000);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        devices->currentText().startsWith("EXAM_GENERATE — připojeno znovu"),
        10000);
    QCOMPARE(button->text(), QStringLiteral("&Odpojit"));
    player.closeWriteChannel();
    player.kill();
    QVERIFY(player.waitForFinished(30000));
  }

  void windowFitsTheScreenAndKeepsItsSize() {
    const QSize screen =
        QGuiApplication::primaryScreen()->availableGeometry().size();
    {
      MonitorWindow window;
      const QSize least = window.minimumSizeHint();
      QVERIFY2(window.width() <= screen.width() &&
                   window.height() <= screen.height() &&
                   least.width() <= screen.width() &&
                   least.height() <= screen.height(),
               QByteArray::number(least.width()) + "x" +
                   QByteArray::number(least.height()));
      window.show();
      window.resize(screen * 0.9);
      window.close();
    }
    MonitorWindow again;
    QCOMPARE(again.size(), screen * 0.9);
  }

  // A program chosen while its card is still filling its segment: the
  // window tries the segment again at its next scans and then shows it.
  void aSegmentNotYetFilledIsReadOnceItIs() {
    QByteArray bytes = segmentOf(999999997, "filling");
    const QByteArray whole = bytes;
    bytes.replace(0, int(sizeof monitorlayout::kMagic),
                  QByteArray(int(sizeof monitorlayout::kMagic), '\0'));
    const QString file =
        folder_.filePath(QString(monitorlayout::kNamePrefix) + "999999997");
    QFile segment(file);
    QVERIFY(segment.open(QIODevice::ReadWrite));
    QCOMPARE(segment.write(bytes), bytes.size());
    segment.flush();
    QFile owner(file);
    QVERIFY(owner.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(owner.handle(), LOCK_EX | LOCK_NB), 0);

    MonitorWindow window;
    window.show();
    QVERIFY(window.choose(999999997));
    auto *problem = window.findChild<QLabel *>("problem");
    QVERIFY2(problem->text().contains("nelze číst"),
             qPrintable(problem->text()));
    QVERIFY(segment.seek(0));
    QCOMPARE(segment.write(whole), whole.size());
    segment.flush();
    window.scanProcesses();
    QVERIFY2(!problem->text().contains("nelze číst"),
             qPrintable(problem->text()));
    segment.close();
    owner.close();
    QFile::remove(file);
  }

  // A recording of the ports of a device that has none ends at once and
  // says why, writing no file; an analog stream is never put into a dump.
  void portsOfADeviceWithoutThemAreNotRecorded() {
    const QString path = folder_.filePath("none.vcd");
    MonitorRecording recording(MonitorRecording::Source::Ports, path);
    monitorlayout::DeviceState state{};
    state.simTimeNs = 1000;
    recording.addPorts(state, "EXAM_GENERATE");
    QVERIFY(recording.stopped());
    QVERIFY(recording.takeMessage().contains("nemá digitální porty"));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(MonitorRecording::problem(MonitorRecording::Source::Input,
                                      folder_.filePath("in.vcd"))
                .contains(".wav, .sr nebo .csv"));
  }

  // Files any local user can plant in the folder: a FIFO named like a
  // segment, and a live segment claiming more calls and samples than its
  // rings hold. The window lists both, shows the second, and goes on.
  void hostileFolderNeitherBlocksNorSpins() {
    const QString fifo =
        folder_.filePath(QString(monitorlayout::kNamePrefix) + "999999998");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    namespace ml = monitorlayout;
    QByteArray bytes = segmentOf(999999999, "hostile");
    const auto put = [&bytes](size_t at, auto value) {
      std::memcpy(bytes.data() + at, &value, sizeof value);
    };
    const size_t slot = offsetof(ml::Segment, devices);
    put(offsetof(ml::Segment, callsWritten), ~uint64_t{0});
    const size_t ring = slot + offsetof(ml::DeviceSlot, output);
    put(ring + offsetof(ml::Ring, written), ~uint64_t{0});
    put(ring + offsetof(ml::Ring, channels), uint32_t{1});
    put(ring + offsetof(ml::Ring, channelMask), uint32_t{1});
    // More unplugged names than the list holds.
    put(offsetof(ml::Segment, unplugged) + offsetof(ml::UnpluggedNames, count),
        ~uint32_t{0});
    const QString file =
        folder_.filePath(QString(ml::kNamePrefix) + "999999999");
    QFile segment(file);
    QVERIFY(segment.open(QIODevice::WriteOnly));
    QCOMPARE(segment.write(bytes), bytes.size());
    segment.close();
    // Its "process" lives: it holds the segment's lock.
    QFile owner(file);
    QVERIFY(owner.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(owner.handle(), LOCK_EX | LOCK_NB), 0);

    MonitorWindow window;
    window.show();
    auto *processes = window.findChild<QListWidget *>("processes");
    QCOMPARE(processes->count(), 2);
    QVERIFY(processes->item(0)->text().contains("není obyčejný soubor"));
    QVERIFY(window.choose(999999999));
    for (int i = 0; i < 5; ++i)
      window.refresh();
    QVERIFY(window.findChild<QListWidget *>("calls")->count() < 256);
    QCOMPARE(window.findChild<QComboBox *>("plugDevices")->count(), 0);
    QVERIFY(window.findChild<QLabel *>("problem")->text().contains(
        "odpojených zařízení"));
    QVERIFY(QFileInfo::exists(fifo) && QFileInfo::exists(file));
  }
};

QTEST_MAIN(MonitorWindowTest)
#include "tst_monitor_window.moc"
