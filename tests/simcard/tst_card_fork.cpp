// A program that forks after using the card: the child can exit, whatever
// the parent's card was doing, and a child that uses the library gets a
// card of its own while the parent's goes on.
#include <QProcess>
#include <QTest>

class CardForkTest : public QObject {
  Q_OBJECT

private slots:
  void forkedChildExitsAndGetsACardOfItsOwn_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("after a call, no device open") << "version";
    QTest::newRow("while a device plays") << "open";
    QTest::newRow("child uses the library") << "use";
  }
  void forkedChildExitsAndGetsACardOfItsOwn() {
    QFETCH(QString, mode);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("MORVIK_VEZ01_CONFIG"));
    environment.remove(QStringLiteral("MORVIK_VEZ01_JOURNAL"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(FORK_PROBE), {mode});
    QVERIFY(probe.waitForFinished(60000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    QCOMPARE(out, QStringLiteral("child exited 0\nparent 0\n"));
    QCOMPARE(probe.exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(CardForkTest)
#include "tst_card_fork.moc"
