// The gendemo program itself: it finds the driver library by its bare name
// through its own library search path and opens the device.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class ProgramTest : public QObject {
  Q_OBJECT

private slots:
  void programBindsTheLibraryAndOpensTheDevice() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString journal = folder.filePath(QStringLiteral("journal.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's dlopen hides the program's RUNPATH from the loader.
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                       QStringLiteral(GENDEMO_LIBRARY_DIR));
#endif
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MORVIK_VEZ01_CONFIG"), QString());
    environment.insert(QStringLiteral("MORVIK_VEZ01_JOURNAL"), journal);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(GENDEMO_PROGRAM), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    auto journalText = [&journal] {
      QFile file(journal);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                            : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        journalText().contains(
            QStringLiteral("Mv_Init_Driver(deviceName=\"EXAM_GENERATE\") = 0")),
        20000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished();
  }

  // Started where its library cannot be found, the program says so in its
  // window only: nothing reaches its standard error.
  void missingLibraryIsNotLogged() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("bin/gendemo"));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QFile::copy(QStringLiteral(GENDEMO_PROGRAM), copy));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder.path());
    program.start(copy, {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // The box that says the library is missing waits for its user; the
    // program has long tried the library by then.
    QTest::qWait(5000);
    QCOMPARE(program.state(), QProcess::Running);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("morvik_vez01"), errors.constData());
    program.kill();
    program.waitForFinished();
  }
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_gendemo_program.moc"
