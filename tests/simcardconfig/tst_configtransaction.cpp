// ConfigTransaction, the one way a configuration change is written: the
// user's text kept, refused changes leaving the file as it was, and the
// lock making a concurrent administration command wait its turn.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "CardLibrary.h"
#include "CommandError.h"
#include "ConfigTransaction.h"
#include "MvSim.h"

namespace {

constexpr const char *Original = "# the lab's card\n"
                                 "[card]\n"
                                 "speed = 2 # twice real time\n"
                                 "\n"
                                 "[[device]] # the bench device\n"
                                 "name = \"BENCH\"\n"
                                 "type = \"MV-MF01\"\n";

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// The folder's entries besides the configuration file itself: temporary
// or lock files left behind.
QStringList leftovers(const QTemporaryDir &dir) {
  QStringList names =
      QDir(dir.path())
          .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  names.removeAll("simcard.toml");
  return names;
}

// A temporary folder with a configuration file, and the library that a
// transaction on it loads.
struct ConfigFolder {
  explicit ConfigFolder(const QByteArray &content = Original)
      : path(dir.filePath("simcard.toml")) {
    writeAll(path, content);
  }
  ConfigTransaction begin() {
    return ConfigTransaction(library, ConfigFile::locate(path.toStdString()));
  }

  QTemporaryDir dir;
  QString path;
  CardLibrary library;
};

} // namespace

class TestConfigTransaction : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { mvsim::reset(); }

  void aCommitKeepsTheUsersText() {
    ConfigFolder folder;
    {
      ConfigTransaction change = folder.begin();
      QCOMPARE(QString::fromStdString(change.path()), folder.path);
      QCOMPARE(leftovers(folder.dir), QStringList{".simcard.toml.lock"});
      toml::table document = change.document();
      document["card"].as_table()->insert_or_assign("speed", 5);
      QCOMPARE(change.commit(document), ConfigTransaction::Written::Edited);
    }
    QCOMPARE(readAll(folder.path),
             QByteArray(Original).replace("speed = 2 #", "speed = 5 #"));
    QCOMPARE(leftovers(folder.dir), QStringList()); // the lock goes with it
    QCOMPARE(mvsim::reset("", folder.path.toStdString()), std::string());
  }

  // A new [card] table and a key of the file's last table, both inserted
  // at the end of the file: the key stays in its table, the comments stay.
  void aNewTableAndAKeyOfTheLastTableInOneChange() {
    const QByteArray original = "# the lab\n[[device]] # scope\n"
                                "name = \"SCOPE\"\ntype = \"MV-MF01\"\n";
    ConfigFolder folder(original);
    {
      ConfigTransaction change = folder.begin();
      toml::table document = change.document();
      document["device"][0].as_table()->insert("irq_queue", 5);
      document.insert("card", toml::table{{"speed", 60}});
      QCOMPARE(change.commit(document), ConfigTransaction::Written::Edited);
    }
    QCOMPARE(readAll(folder.path),
             original + "irq_queue = 5\n\n[card]\nspeed = 60\n");
  }

  // A change that the library refuses, or that fails the caller's own
  // check, is never written; nor is a file the library refuses already.
  void aRefusedChangeLeavesTheFileAsItWas() {
    ConfigFolder folder;
    ConfigTransaction change = folder.begin();
    toml::table document = change.document();
    document["card"].as_table()->insert_or_assign("speed", -1);
    QVERIFY_THROWS_EXCEPTION(CommandError, change.commit(document));
    document["card"].as_table()->insert_or_assign("speed", 3);
    QVERIFY_THROWS_EXCEPTION(CommandError, change.commit(document, [] {
      throw CommandError(ExitStatus::Failed, "refused by the caller");
    }));
    QCOMPARE(readAll(folder.path), QByteArray(Original));
    QCOMPARE(leftovers(folder.dir), QStringList{".simcard.toml.lock"});
  }

  void aFileTheLibraryRefusesIsNotChanged() {
    const QByteArray broken = "[card]\nspeed = \"fast\" # by hand\n";
    ConfigFolder folder(broken);
    try {
      ConfigTransaction change = folder.begin();
      QFAIL("a file the library refuses was opened for a change");
    } catch (const CommandError &error) {
      QVERIFY(QString::fromUtf8(error.what()).contains("nic se nezměnilo"));
    }
    QCOMPARE(readAll(folder.path), broken);
    QCOMPARE(leftovers(folder.dir), QStringList());
  }

  void theFirstChangeMakesTheFileAndItsFolder() {
    QTemporaryDir dir;
    const QString path = dir.filePath("new/simcard.toml");
    CardLibrary library;
    {
      ConfigTransaction change(library, ConfigFile::locate(path.toStdString()));
      QCOMPARE(change.originalText(), std::string());
      toml::table document = change.document();
      document.insert("card", toml::table{{"speed", 4}});
      change.commit(document);
    }
    QVERIFY(readAll(path).contains("speed = 4"));
  }

  // The administration command started while a transaction is open waits
  // for its lock, then changes the file the transaction wrote: both
  // changes are in it.
  void aConcurrentCommandWaitsAndKeepsBothChanges() {
    ConfigFolder folder;
    QProcess command;
    {
      ConfigTransaction change = folder.begin();
      command.start(SIMCARDADMIN,
                    {"--config", folder.path, "add", "LAB", "MV-CT24"});
      QVERIFY(command.waitForStarted(30000));
      // Still waiting: it cannot finish while the lock is held.
      QVERIFY(!command.waitForFinished(1500));
      toml::table document = change.document();
      document["card"].as_table()->insert_or_assign("speed", 7);
      change.commit(document);
    }
    QVERIFY(command.waitForFinished(60000));
    QCOMPARE(command.exitCode(), 0);
    const QByteArray text = readAll(folder.path);
    QVERIFY(text.contains("speed = 7 # twice real time"));
    QVERIFY(text.contains("name = \"LAB\""));
    QVERIFY(text.startsWith("# the lab's card\n"));
  }
};

QTEST_GUILESS_MAIN(TestConfigTransaction)
#include "tst_configtransaction.moc"
