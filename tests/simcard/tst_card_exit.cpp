// A program that ends while the card works: the card closes its devices
// and stops, threads that still call in get code 20 and touch no freed
// memory (AddressSanitizer checks it in the sanitize build), and the end
// never waits for ever for a thread inside a data callback, whether that
// thread was ended there, never returns or is the one that exits.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QProcessEnvironment probeEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("MORVIK_VEZ01_CONFIG"));
  environment.remove(QStringLiteral("MORVIK_VEZ01_JOURNAL"));
  return environment;
}

} // namespace

class CardExitTest : public QObject {
  Q_OBJECT

private slots:
  void programEndsWhileTheCardWorks_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("callback returns") << "return";
    QTest::newRow("callback's thread ended inside it") << "thread-exit";
    QTest::newRow("callback never returns") << "block";
    QTest::newRow("callback calls exit()") << "exit";
  }
  void programEndsWhileTheCardWorks() {
    QFETCH(QString, mode);
    QProcess probe;
    probe.setProcessEnvironment(probeEnvironment());
    probe.start(QStringLiteral(LOADED_PROBE),
                {QStringLiteral(CARD_LIBRARY), mode});
    // The card waits for a callback at most 2 s as the process ends.
    const bool ended = probe.waitForFinished(60000);
    if (!ended)
      probe.kill();
    QVERIFY2(ended, "the process did not end");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()),
             QStringLiteral("after end: wait 20, open 20, message 20\n"));
    QCOMPARE(probe.exitCode(), 0);
  }

  // Python ends the foreign threads that call into it while it exits: here
  // the card's own thread, inside the data callback.
  void pythonExitsWhileTheCardsThreadIsInsideACallback() {
#ifdef CARD_SANITIZED
    QSKIP("the sanitizers' build of the library does not load into Python");
#endif
    const QString python = QStandardPaths::findExecutable(
        QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    if (python.isEmpty())
      QSKIP("Debian's python3 is not installed");
    QProcess run;
    run.setProcessEnvironment(probeEnvironment());
    run.start(python,
              {QStringLiteral(EXIT_STREAM), QStringLiteral(CARD_LIBRARY)});
    const bool ended = run.waitForFinished(60000);
    if (!ended)
      run.kill();
    QVERIFY2(ended, "the interpreter did not end");
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()),
             QStringLiteral("inside the callback\n"));
    QCOMPARE(run.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(CardExitTest)
#include "tst_card_exit.moc"
