// The administration command end to end: the real executable on temporary
// configuration files, and the card's library opening what it registered.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "morvik_vez01.h"
#include "simcard_control.h"

using namespace simcard;

namespace {

struct Result {
  int status = -1;
  QString out;
  QString err;
};

// A home folder of its own for each test: the user's configuration file
// lives in it, and nothing outside it is read or written.
class AdminHome {
public:
  AdminHome() : userFile(dir.filePath("config/morvik_vez01/simcard.toml")) {}

  Result run(const QStringList &arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("MORVIK_VEZ01_CONFIG");
    environment.remove("MORVIK_VEZ01_JOURNAL");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("HOME", dir.path());
    process.setProcessEnvironment(environment);
    process.start(SIMCARDADMIN, arguments);
    if (!process.waitForFinished(60000))
      return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                         : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  void write(const QString &path, const QByteArray &content) const {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  static QByteArray read(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir;
  QString userFile;
};

// Loads a file into the card of this process as a program's library does
// when MORVIK_VEZ01_CONFIG names it, on the virtual clock.
std::string loadAsAProgram(const QString &file) {
  qputenv("MORVIK_VEZ01_CONFIG", file.toUtf8());
  const std::string error = control::resetFromEnvironment();
  qunsetenv("MORVIK_VEZ01_CONFIG");
  control::useVirtualClock();
  return error;
}

// Opens and closes a device, as a program's start and end do.
int32_t openCode(const char *name) {
  int32_t h = 0;
  const int32_t code = Mv_Init_Driver(&h, name);
  if (code == 0)
    Mv_Close_Driver(h);
  return code;
}

uint32_t firstSample = 0;
void keepFirstSample(uint32_t, uint32_t, const uint32_t *samples, uint32_t) {
  if (firstSample == 0xFFFFFFFF)
    firstSample = samples[0];
}

// The first sample that input channel 0 of EXAM_GENERATE measures.
uint32_t measuredInput() {
  int32_t h = 0;
  double rate = 1000.0, reserved = 0.0;
  firstSample = 0xFFFFFFFF;
  if (Mv_Init_Driver(&h, "EXAM_GENERATE") != 0)
    return firstSample;
  if (Mv_Config_Acquisition(h, 0, 0, 0, 1) == 0 &&
      Mv_Config_Timing_Acquisition(h, &rate, &reserved) == 0 &&
      Mv_Start_Acquisition(h, 2) == 0 &&
      Mv_Start_Buffer_Data_Request_Sync(h, keepFirstSample, -1, 1, nullptr) ==
          0)
    control::advanceMs(1);
  Mv_Close_Driver(h);
  return firstSample;
}

// Pulses that counter 0 of EXAM_COUNTER counts in two seconds.
uint32_t countedInTwoSeconds() {
  int32_t h = 0;
  uint32_t value = 0xFFFFFFFF;
  if (Mv_Init_Driver(&h, "EXAM_COUNTER") != 0)
    return value;
  Mv_Start_Counter(h, 0);
  Mv_Save_StartStop_Counter(h);
  control::advanceMs(2000);
  Mv_Get_Counter(h, 0, &value, 0, 0);
  Mv_Close_Driver(h);
  return value;
}

const QByteArray LabConfig = R"(# The laboratory's card
[[type]]
name = "MV-AO04"
kind = "multifunction"
parameter = [{ number = 3, name = "Popis", text = "Čtyři výstupy" }]

[[device]]
name = "LAB"
type = "MV-AO04"
)";

} // namespace

class SimcardAdminTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { control::reset(); }

  void registeredNameOpensInAProgram() {
    AdminHome home;
    QVERIFY(!QFile::exists(home.userFile));
    Result r = home.run({"add", "LAB_COUNTER", "MV-CT24"});
    QCOMPARE(r.status, 0);
    QVERIFY(QFile::exists(home.userFile)); // the user's file and its folder
    QVERIFY(home.run({"devices"})
                .out.contains(
                    QRegularExpression("LAB_COUNTER +MV-CT24 +čítačové")));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("LAB_COUNTER"), 0);
    QCOMPARE(openCode("EXAM_COUNTER"), 0); // the built-in names stay

    QCOMPARE(home.run({"add", "LAB_COUNTER", "MV-CT24"}).status, 0);
    r = home.run({"add", "LAB_COUNTER", "MV-MF01"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("je už zaregistrováno pro typ MV-CT24"));

    QCOMPARE(home.run({"remove", "LAB_COUNTER"}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("LAB_COUNTER"), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(home.run({"remove", "LAB_COUNTER"}).status, 1);
  }

  void aBuiltInNameIsRemovedAndRegisteredAgain() {
    AdminHome home;
    QCOMPARE(home.run({"remove", "EXAM_COUNTER"}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("EXAM_COUNTER"), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(openCode("EXAM_GENERATE"), 0);
    QCOMPARE(home.run({"devices"}).out.trimmed(),
             QString("EXAM_GENERATE  MV-MF01  multifunkční"));

    QCOMPARE(home.run({"add", "EXAM_COUNTER", "MV-CT24"}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("EXAM_COUNTER"), 0);
  }

  // What `set` writes is what the card plays; `KEY=` restores the default.
  void settingsReachTheCard() {
    AdminHome home;
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.kind=constant",
                       "input.offset=1234"})
                 .status,
             0);
    QCOMPARE(home.run({"set", "EXAM_COUNTER", "counter_rate.0=1000",
                       "counter_rate.2=5"})
                 .status,
             0);
    QCOMPARE(home.run({"speed", "60"}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(measuredInput(), 1234u);
    QCOMPARE(countedInTwoSeconds(), 2000u);

    Result r = home.run({"show", "EXAM_COUNTER"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains(QRegularExpression("counter_rate.0 = 1000\n")));
    QVERIFY(r.out.contains(
        QRegularExpression("counter_rate.1 = 20 +\\(výchozí\\)")));
    QVERIFY(r.out.contains(QRegularExpression("counter_rate.2 = 5\n")));
    QVERIFY(r.out.contains(QRegularExpression("speed = 60 +\\(celá karta\\)")));
    QCOMPARE(home.run({"speed"}).out, QString("speed = 60\n"));

    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input="}).status, 0);
    QCOMPARE(home.run({"set", "EXAM_COUNTER", "counter_rate.0="}).status, 0);
    r = home.run({"show", "EXAM_GENERATE"});
    QVERIFY(
        r.out.contains(QRegularExpression("input.kind = sine +\\(výchozí\\)")));
    QVERIFY(r.out.contains(
        QRegularExpression("input.offset = 2048 +\\(výchozí\\)")));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(countedInTwoSeconds(), 20u);
    QVERIFY(home.run({"show", "EXAM_COUNTER"})
                .out.contains(QRegularExpression("counter_rate.2 = 5\n")));
  }

  // A recording next to the configuration file, named relative to it.
  void aRecordedSignalIsSetAndPlayed() {
    AdminHome home;
    home.write(QFileInfo(home.userFile).path() + "/run.txt", "3000\n1000\n");
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.kind=file",
                       "input.path=run.txt", "input.loop=true"})
                 .status,
             0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(measuredInput(), 3000u);
    QVERIFY(home.run({"show", "EXAM_GENERATE"})
                .out.contains("input.path = run.txt\n  input.loop = true\n"));
  }

  void commandsAnswerWithTheirStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // standard output and error
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << "komentáře a původní úprava textu se";
    QTest::newRow("help of set")
        << QStringList{"help", "set"} << 0 << "counter_rate.N=ČÍSLO";
    QTest::newRow("set --help") << QStringList{"set", "--help"} << 0
                                << "input.kind=sine|constant|noise|file";
    QTest::newRow("types through the library")
        << QStringList{"types"} << 0 << "MV-AO04  Čtyři výstupy";
    QTest::newRow("devices")
        << QStringList{"devices"} << 0 << "MV-AO04  multifunkční";
    QTest::newRow("path") << QStringList{"path"} << 0 << "card.toml\n";
    QTest::newRow("no command") << QStringList{} << 2 << "Chybí příkaz.";
    QTest::newRow("unknown command")
        << QStringList{"list"} << 2 << "Neznámý příkaz „list“.";
    QTest::newRow("unknown option")
        << QStringList{"-x", "devices"} << 2 << "Neznámá volba „-x“.";
    QTest::newRow("missing type") << QStringList{"add", "X"} << 2
                                  << "Použití: simcardadmin add NÁZEV TYP";
    QTest::newRow("extra argument")
        << QStringList{"devices", "X"} << 2 << "Použití: simcardadmin devices";
    QTest::newRow("name with a tab")
        << QStringList{"add", "A\tB", "MV-CT24"} << 2 << "bez řídicích znaků";
    QTest::newRow("name of 256 bytes")
        << QStringList{"add", QString(256, 'N'), "MV-CT24"} << 2
        << "1 až 255 bajtů";
    QTest::newRow("unknown type")
        << QStringList{"add", "X", "MV-XX"} << 1
        << "Typ zařízení „MV-XX“ neexistuje. Známé typy: MV-MF01, MV-CT24, "
           "MV-AO04.";
    QTest::newRow("name taken") << QStringList{"add", "LAB", "MV-CT24"} << 1
                                << "je už zaregistrováno pro typ MV-AO04";
    QTest::newRow("remove unknown")
        << QStringList{"remove", "X"} << 1 << "„X“ není zaregistrováno";
    QTest::newRow("show unknown")
        << QStringList{"show", "X"} << 1 << "„X“ není zaregistrováno";
    QTest::newRow("no equals sign")
        << QStringList{"set", "LAB", "input.kind"} << 2 << "KLÍČ=HODNOTA";
    QTest::newRow("unknown key") << QStringList{"set", "LAB", "input.lop=1"}
                                 << 2 << "Neznámý klíč „input.lop“";
    QTest::newRow("negative amplitude")
        << QStringList{"set", "LAB", "input.amplitude=-1"} << 2
        << "input.amplitude: hodnota „-1“ neplatí";
    QTest::newRow("decimal comma")
        << QStringList{"set", "LAB", "input.offset=2,5"} << 2
        << "s desetinnou tečkou";
    QTest::newRow("unknown signal")
        << QStringList{"set", "LAB", "input.kind=square"} << 2
        << "sine, constant, noise nebo file";
    QTest::newRow("25 rates")
        << QStringList{"set", "EXAM_COUNTER",
                       "counter_rates=" + QString("1,").repeated(24) + "1"}
        << 2 << "nejvýše 24 kmitočtů";
    QTest::newRow("counter 24")
        << QStringList{"set", "EXAM_COUNTER", "counter_rate.24=1"} << 2
        << "čísla 0 až 23";
    QTest::newRow("rate above 1e9")
        << QStringList{"set", "EXAM_COUNTER", "counter_rate.0=2e9"} << 2
        << "od 0 do 1000000000";
    QTest::newRow("gate of 0 ms")
        << QStringList{"set", "EXAM_COUNTER", "gate_period_ms=0"} << 2
        << "celé číslo od 1 do 3600000";
    QTest::newRow("counter key on an analog device")
        << QStringList{"set", "LAB", "irq_queue=5"} << 1
        << "platí jen pro čítačové zařízení";
    QTest::newRow("missing recording")
        << QStringList{"set", "LAB", "input.kind=file", "input.path=none.wav"}
        << 1 << "knihovna by konfiguraci odmítla: ";
    QTest::newRow("speed 0")
        << QStringList{"speed", "0"} << 2 << "větší než 0 a nejvýše 1000000";
    QTest::newRow("speed NaN")
        << QStringList{"speed", "nan"} << 2 << "Rychlost „nan“ neplatí";
  }
  // On a file with comments that a refused command must leave exactly as
  // it was, without a temporary file beside it.
  void commandsAnswerWithTheirStatus() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    AdminHome home;
    const QString file = home.dir.filePath("lab/card.toml");
    home.write(file, LabConfig);
    const Result r = home.run(QStringList{"--config", file} + arguments);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(output), qPrintable(r.out + r.err));
    QCOMPARE(AdminHome::read(file), LabConfig);
    QCOMPARE(
        QDir(home.dir.filePath("lab")).entryList(QDir::Files | QDir::Hidden),
        QStringList{"card.toml"});
  }

  void checkNamesFileLineAndKey_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::newRow("sound, with a fault rule that the check ignores")
        << QByteArray("[[fault]]\noperation = \"Mv_Init_Driver\"\n") << 0
        << "card.toml: konfigurace je v pořádku (typy zařízení: 2, "
           "zařízení: 2).\nPozor: pravidla [[fault]] (1)";
    QTest::newRow("TOML syntax")
        << QByteArray("[card]\nspeed = \n") << 1 << "card.toml:2";
    QTest::newRow("unknown type")
        << QByteArray("\n[[device]]\nname = \"X\"\ntype = \"MV-XX\"\n") << 1
        << "card.toml:2: device.type: unknown device type \"MV-XX\"";
    QTest::newRow("counter rate")
        << QByteArray("[[device]]\nname = \"C\"\ntype = \"MV-CT24\"\n\n"
                      "counter_rates = [1, -5]\n")
        << 1 << "card.toml:5: device.counter_rates: each rate";
    QTest::newRow("recording")
        << QByteArray("[[device]]\nname = \"EXAM_GENERATE\"\n"
                      "type = \"MV-MF01\"\ninput = { kind = \"file\", "
                      "path = \"gone.txt\" }\n")
        << 1 << "card.toml:4: device.input.path: ";
  }
  void checkNamesFileLineAndKey() {
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(QString, output);
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, content);
    const Result r = home.run({"check", file});
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(output), qPrintable(r.out + r.err));
    QCOMPARE(home.run({"--config", file, "check"}).status, status);
  }

  void checkWithoutAFile() {
    AdminHome home;
    QCOMPARE(home.run({"check"}).status, 0);
    QCOMPARE(home.run({"check", home.dir.filePath("none.toml")}).status, 1);
  }

  void everyExampleConfigurationIsSound() {
    AdminHome home;
    const QDir examples(EXAMPLES_DIR);
    const QStringList files = examples.entryList({"*.toml"}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
      const Result r = home.run({"check", examples.filePath(name)});
      QVERIFY2(r.status == 0, qPrintable(name + ": " + r.out + r.err));
    }
  }

  // The file is replaced as a whole: through a link the linked file
  // changes and keeps its mode; a folder that cannot be made leaves
  // nothing behind.
  void theFileIsReplacedAsAWhole() {
    AdminHome home;
    const QString real = home.dir.filePath("real.toml");
    home.write(real, LabConfig);
    QFile::setPermissions(real, QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup);
    const QString link = home.dir.filePath("link.toml");
    QVERIFY(QFile::link(real, link));
    Result r = home.run({"--config", link, "set", "LAB", "input.kind=noise"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains("komentáře a původní úprava textu se nezachovaly"));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(AdminHome::read(real).contains("kind = \"noise\""));
    const auto modeBits =
        QFileDevice::Permissions(0x7077); // owner, group, other
    QCOMPARE(QFile::permissions(real) & modeBits, QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup);
    // Written by the command, the file is taken again without a note.
    r = home.run({"--config", real, "set", "LAB", "input.amplitude=10"});
    QVERIFY(!r.out.contains("Poznámka"));

    const QString blocked = home.dir.filePath("real.toml/sub/card.toml");
    r = home.run({"--config", blocked, "speed", "2"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("nelze zapsat"), qPrintable(r.err));
    QCOMPARE(QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"link.toml", "real.toml"}));
  }
};

QTEST_GUILESS_MAIN(SimcardAdminTest)
#include "tst_simcardadmin.moc"
