// Where a copy of the library finds the administration window's program:
// only in the package's own layout beside it, and only a program that
// nobody but root and the user could have put there; else along PATH. A
// program planted in a folder some levels above a copied library is never
// started.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stand-in for the window: writes its name into `marker` and ends.
void plant(const QString &path, const QString &name, const QString &marker) {
  // A QVERIFY that fails in this helper returns from the helper alone; the test function calling
  // it goes on.
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(
      QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(name, marker).toUtf8());
  file.close();
  // Sets the mode outright, whatever the umask: executable, and writable by the owner only. The
  // rows with a change loosen the rights from this starting point.
  QVERIFY(::chmod(QFile::encodeName(path), 0755) == 0);
}

void copyLibrary(const QString &folder) {
  QVERIFY(QDir().mkpath(folder));
  // QFile::copy does not overwrite, which is no hindrance here: every row works in a fresh
  // temporary folder. CARD_LIBRARY is a string literal supplied by the build.
  QVERIFY(QFile::copy(QStringLiteral(CARD_LIBRARY),
                      folder + QStringLiteral("/libmorvik_vez01.so")));
}

} // namespace

class ManagerLocationTest : public QObject {
  Q_OBJECT

private slots:
  void copiedLibraryStartsOnlyATrustedPackagedProgram_data() {
    QTest::addColumn<QString>("libraryFolder");
    QTest::addColumn<QString>("plantedAt");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("started");
    const QString packaged = QStringLiteral("pkg/" PACKAGE_LIBRARY_FOLDER);
    const QString program =
        QStringLiteral("pkg/" PACKAGE_PROGRAM_FOLDER "/simcardmanager");
    // Three folders below the temporary folder, as when a package is
    // unpacked there: bin/ above it is not the package's.
    QTest::newRow("copied, planted in a folder others may write")
        << "a/b/c"
        << "bin/simcardmanager"
        << "folder-writable"
        << "path";
    // This program has the same owner and rights as the one in the row that gets started. Its
    // place alone rules it out.
    QTest::newRow("copied, planted in a folder of the user's")
        << "a/b/c"
        << "bin/simcardmanager"
        << ""
        << "path";
    QTest::newRow("package layout") << packaged << program << ""
                                    << "planted";
    QTest::newRow("package layout, folder others may write")
        << packaged << program << "folder-writable"
        << "path";
    // Here the folder is in order and the file itself gets mode 0775, so write access for the
    // group is already enough to refuse it.
    QTest::newRow("package layout, program others may write")
        << packaged << program << "file-writable"
        << "path";
    QTest::newRow("package layout, program of another user")
        << packaged << program << "other-owner"
        << "path";
  }
  void copiedLibraryStartsOnlyATrustedPackagedProgram() {
    QFETCH(QString, libraryFolder);
    QFETCH(QString, plantedAt);
    QFETCH(QString, change);
    QFETCH(QString, started);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/tree");
    const QString marker = dir.filePath(QStringLiteral("started"));
    copyLibrary(root + '/' + libraryFolder);
    const QString planted = root + '/' + plantedAt;
    plant(planted, QStringLiteral("planted"), marker);
    // Planted in every row, with a different word for the same marker, so the marker's content
    // tells which of the two programs ran.
    plant(dir.filePath(QStringLiteral("path/simcardmanager")),
          QStringLiteral("path"), marker);
    const QByteArray plantedFile = QFile::encodeName(planted);
    const QByteArray plantedFolder =
        QFile::encodeName(QFileInfo(planted).path());
    // Whoever may write to the folder can replace the program in it, even though the file itself
    // keeps its mode 0755.
    if (change == QLatin1String("folder-writable"))
      QVERIFY(::chmod(plantedFolder, 0777) == 0);
    if (change == QLatin1String("file-writable"))
      QVERIFY(::chmod(plantedFile, 0775) == 0);
    if (change == QLatin1String("other-owner")) {
      const passwd *nobody = ::getpwnam("nobody");
      // Changing a file's owner takes root, so for other users this row is skipped rather than
      // failed.
      if (::geteuid() != 0 || !nobody)
        QSKIP("only root can give a file to another user");
      QVERIFY(::chown(plantedFile, nobody->pw_uid, nobody->pw_gid) == 0);
    }

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed so that settings in the shell that runs the tests don't reach the probe; PATH below
    // is replaced for the same reason.
    environment.remove(QStringLiteral("MORVIK_VEZ01_MANAGER"));
    environment.remove(QStringLiteral("MORVIK_VEZ01_CONFIG"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    environment.insert(QStringLiteral("PATH"),
                       dir.filePath(QStringLiteral("path")) +
                           QStringLiteral(":/usr/bin:/bin"));
    probe.setProcessEnvironment(environment);
    // A process of its own loads the copied library by its full path, because the search depends
    // on where the library lies.
    probe.start(QStringLiteral(LOADED_PROBE),
                {root + '/' + libraryFolder + "/libmorvik_vez01.so",
                 QStringLiteral("administrate")});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("administrate 0\n"));
    QFile said(marker);
    // Fails if neither program ran, since only they create the marker. The trimming below removes
    // the newline that echo adds.
    QVERIFY(said.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(said.readAll()).trimmed(), started);
  }
};

QTEST_GUILESS_MAIN(ManagerLocationTest)
#include "tst_manager_location.moc"
