// The wait of the visual operations for the administration window, ended
// by the card: another thread closes the device the window was opened at,
// or resets the card. The window is the real simcardmanager (on the
// offscreen platform) or a stand-in that ignores the request to close; the
// waiting call runs in a thread of its own, in real time.
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedEnvironment.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

namespace {

using namespace std::chrono_literals;

// The processes below this one (children, and the window a keeper child
// started) that run `program`, from /proc.
QList<pid_t> windowsRunning(const QByteArray &program) {
  QHash<pid_t, pid_t> parents;
  QList<pid_t> named;
  const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
  for (const QString &entry : entries) {
    bool number = false;
    const pid_t pid = entry.toInt(&number);
    QFile stat("/proc/" + entry + "/stat");
    if (!number || !stat.open(QIODevice::ReadOnly))
      continue;
    // pid (comm) state ppid ...
    const QByteArray line = stat.readAll();
    const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    if (open < 0 || close < 0 || rest.size() < 2)
      continue;
    parents.insert(pid, rest[1].toInt());
    if (line.mid(open + 1, close - open - 1) == program.left(15))
      named << pid;
  }
  QList<pid_t> below;
  for (pid_t pid : named) {
    pid_t at = parents.value(pid);
    for (int depth = 0; depth < 2 && at != ::getpid(); ++depth)
      at = parents.value(at);
    if (at == ::getpid())
      below << pid;
  }
  return below;
}

bool processGone(pid_t pid) {
  return !QFile::exists(QString("/proc/%1").arg(pid));
}

// A stand-in window that never ends by itself and ignores SIGTERM (an
// ignored signal stays ignored across exec).
QString stubbornWindow(const QTemporaryDir &dir) {
  const QString path = dir.filePath("simcardmanager");
  std::ofstream(path.toStdString())
      << "#!/bin/sh\ntrap '' TERM\nexec sleep 600\n";
  ::chmod(path.toLocal8Bit().constData(), 0700);
  return path;
}

int32_t open(const char *name) {
  int32_t h = 0;
  return Mv_Init_Driver(&h, name) == MV_OK ? h : 0;
}

} // namespace

class WindowWaitTest : public QObject {
  Q_OBJECT

private slots:
  void init() {
    // The card of this process and the window's read the same (built-in)
    // configuration.
    qputenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit());
    qunsetenv("MORVIK_VEZ01_CONFIG");
    QCOMPARE(mvSimResetFromEnvironment(nullptr, 0), 0);
  }

  void closeOrResetEndsTheWait_data() {
    QTest::addColumn<bool>("realWindow");
    QTest::addColumn<bool>(
        "atDevice"); // Mv_Visual_Parameters, else _Administrate
    QTest::addColumn<bool>("byReset"); // mvSimReset, else Mv_Close_Driver
    QTest::addColumn<bool>("childrenReaped"); // SIGCHLD ignored: the keeper
    QTest::newRow("window, close") << true << true << false << false;
    QTest::newRow("window, reset") << true << true << true << false;
    QTest::newRow("administration, reset") << true << false << true << false;
    QTest::newRow("window, close, SIGCHLD ignored")
        << true << true << false << true;
    QTest::newRow("ignores SIGTERM, close") << false << true << false << false;
    QTest::newRow("ignores SIGTERM, reset, SIGCHLD ignored")
        << false << false << true << true;
  }
  void closeOrResetEndsTheWait() {
    QFETCH(bool, realWindow);
    QFETCH(bool, atDevice);
    QFETCH(bool, byReset);
    QFETCH(bool, childrenReaped);
    QTemporaryDir dir;
    const QString program =
        realWindow ? QStringLiteral(SIMCARDMANAGER) : stubbornWindow(dir);
    ScopedEnvironment chosen("MORVIK_VEZ01_MANAGER", program.toLocal8Bit());
    ScopedEnvironment display("DISPLAY", qgetenv("DISPLAY").isEmpty()
                                             ? QByteArray(":99")
                                             : qgetenv("DISPLAY"));
    ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
    struct sigaction reaped {};
    reaped.sa_handler = childrenReaped ? SIG_IGN : SIG_DFL;
    struct sigaction old {};
    QCOMPARE(::sigaction(SIGCHLD, &reaped, &old), 0);

    const int32_t h = open("EXAM_GENERATE");
    const int32_t other = open("EXAM_COUNTER");
    QVERIFY(h > 0 && other > 0);
    auto waiting = std::async(std::launch::async, [&] {
      return atDevice ? Mv_Visual_Parameters(h) : Mv_Visual_Administrate();
    });
    // The window runs; closing another device leaves it alone.
    QTRY_COMPARE_WITH_TIMEOUT(windowsRunning("simcardmanager").size() +
                                  windowsRunning("sleep").size(),
                              qsizetype(1), 10000);
    QCOMPARE(Mv_Close_Driver(other), 0);
    QCOMPARE(waiting.wait_for(1s), std::future_status::timeout);
    const QList<pid_t> windows =
        windowsRunning("simcardmanager") + windowsRunning("sleep");

    QElapsedTimer ended;
    ended.start();
    if (byReset)
      QCOMPARE(mvSimReset("", nullptr, 0), 0);
    else
      QCOMPARE(Mv_Close_Driver(h), 0);
    QCOMPARE(waiting.wait_for(20s), std::future_status::ready);
    const qint64 tookMs = ended.elapsed();
    ::sigaction(SIGCHLD, &old, nullptr);
    QCOMPARE(waiting.get(), int32_t(MV_ERR_DEVICE_CLOSED));
    // A window that ignores the request is ended after the grace, not
    // before; none is left behind.
    if (!realWindow)
      QVERIFY2(tookMs >= 1900, qPrintable(QString::number(tookMs)));
    for (pid_t pid : windows)
      QTRY_VERIFY(processGone(pid));
    QTRY_COMPARE(windowsRunning("simcardmanager").size(), qsizetype(0));
  }

private:
  QTemporaryDir home_;
};

QTEST_GUILESS_MAIN(WindowWaitTest)
#include "tst_window_wait.moc"
