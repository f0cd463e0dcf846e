// counterdemo closed between readings, many times, after random delays: a
// user who reads the counters every millisecond and zeroes them now and
// then while the card's counters run on its real clock sped up. Every close
// is quick, no reading or zeroing reaches the device after it was closed,
// and the last reading stays in the grid.
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "CloseUnderLoad.h"
#include "Controls.h"
#include "MessageRecorder.h"
#include "exmaple_counter_form.h"

namespace {

constexpr double kSpeed = 1000.0;
constexpr int kMaxDelayMs = 200;

QString firstCell(QWidget *window) {
  QTableWidgetItem *cell =
      control<QTableWidget>(window, "StringGrid1")->item(0, 0);
  return cell ? cell->text() : QString();
}

} // namespace

class CounterDemoShutdown : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void closingBetweenReadings() {
    CloseUnderLoad load("counterdemo", 30, 20261214);
    size_t readings = 0;
    for (int run = 0; run < load.runs(); ++run) {
      ScriptedCard card(std::string(), ScriptedCard::ClockMode::Real);
      mvsim::useRealClock(kSpeed);
      MessageRecorder boxes;
      auto window = std::make_unique<TExample>();
      window->show();

      // The user clicks as long as the window is there to click on.
      auto clicking = [&](const char *button, int intervalMs) {
        auto *user = new QTimer(window.get());
        QObject::connect(user, &QTimer::timeout, window.get(), [&, button] {
          if (window->isVisible())
            click(window.get(), button);
        });
        user->start(intervalMs);
      };
      clicking("GetValues", 1);
      clicking("SetZero", 7);

      CloseUnderLoad::runEventLoop(load.delayMs(kMaxDelayMs));
      const int32_t handle = DriverHandle;
      const qint64 ms = load.timeClose([&] { window->close(); });
      QVERIFY2(ms < 2000,
               qPrintable(QStringLiteral("run %1: %2 ms").arg(run).arg(ms)));
      QVERIFY(!DriverOpened);

      const QString shown = firstCell(window.get());
      CloseUnderLoad::runEventLoop(10);
      QCOMPARE(firstCell(window.get()), shown);
      readings += card.calls("Mv_Load_Counter").size();
      QCOMPARE(CloseUnderLoad::callsAfterClose(card.journal(), handle),
               QStringList());
      QCOMPARE(boxes.count(), size_t(0));
    }
    qInfo("closed after %zu readings in all", readings);
    QVERIFY(readings > 0);
  }
};

QTEST_MAIN(CounterDemoShutdown)
#include "tst_shutdown_counterdemo.moc"
