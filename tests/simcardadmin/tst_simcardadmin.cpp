// The administration command end to end: the real executable on temporary
// configuration files, and the card's library opening what it registered.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "MvSim.h"
#include "morvik_vez01.h"

using namespace mvsim;

namespace {

// The status of -1 stands for a command that crashed or did not finish in time. The tests expect
// 0, 1 or 2, so such a run cannot pass as an answer.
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

  // `variables` are set (or, with an empty value, removed) on top of the
  // test's own environment.
  Result run(const QStringList &arguments,
             const QList<QPair<QString, QString>> &variables = {},
             const QString &folder = {}) const {
    // A run is start() followed by finished(). Tests that kill a command or let several overlap
    // call the two halves themselves, with a QProcess they own.
    QProcess process;
    start(process, arguments, variables, folder);
    return finished(process);
  }

  void start(QProcess &process, const QStringList &arguments,
             const QList<QPair<QString, QString>> &variables = {},
             const QString &folder = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables are taken out first, so that settings of the machine running the tests do not
    // reach the command. The loop over `variables` comes later and can put MORVIK_VEZ01_CONFIG
    // back, which the tests that name a file by the variable rely on.
    environment.remove("MORVIK_VEZ01_CONFIG");
    environment.remove("MORVIK_VEZ01_JOURNAL");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("HOME", dir.path());
    for (const auto &[name, value] : variables) {
      // An empty value cannot be passed on as such: it means removal. pathWithoutAHome uses this
      // to take away the HOME and XDG_CONFIG_HOME that were set just above.
      if (value.isEmpty())
        environment.remove(name);
      else
        environment.insert(name, value);
    }
    process.setProcessEnvironment(environment);
    // The working directory matters because the command resolves relative file names against it.
    // Without a folder of the test's choice it is the temporary one, so relative names stay inside
    // it.
    process.setWorkingDirectory(folder.isEmpty() ? dir.path() : folder);
    process.start(SIMCARDADMIN, arguments);
  }

  static Result finished(QProcess &process) {
    // A command that hangs, for example on opening a pipe, ends here after 60 seconds with the
    // default Result: status -1 and both texts empty.
    if (!process.waitForFinished(60000))
      return {};
    // An exit code has a meaning only after a normal exit, so a crash is turned into -1. Both
    // streams are decoded as UTF-8, since the expected Czech messages contain letters outside
    // ASCII.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode()
                                                         : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  void write(const QString &path, const QByteArray &content) const {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY returns from this helper only: when the file cannot be opened, the failure is
    // recorded and the calling test goes on. The written bytes are flushed when `file` is
    // destroyed, hence before any command that the test runs next.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  static QByteArray read(const QString &path) {
    QFile file(path);
    // A file that is missing or unreadable gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // This has to be declared before userFile, whose initialiser calls dir.filePath(): members are
  // initialised in the order of their declaration. The folder and all in it are deleted with the
  // object.
  QTemporaryDir dir;
  // Only the path is formed here; neither the file nor its folders exist until a command makes
  // them. It lies below the XDG_CONFIG_HOME that start() sets, which is how the command finds it
  // without --config.
  QString userFile;
};

// Loads a file into the card of this process as a program's library does
// when MORVIK_VEZ01_CONFIG names it, on the virtual clock.
std::string loadAsAProgram(const QString &file) {
  // The variable is set just for the reload and removed again, so that it does not leak into later
  // steps of this process. An empty string means that the library accepted the file; otherwise the
  // text is its error.
  qputenv("MORVIK_VEZ01_CONFIG", file.toUtf8());
  const std::string error = mvsim::resetFromEnvironment();
  qunsetenv("MORVIK_VEZ01_CONFIG");
  mvsim::useVirtualClock();
  return error;
}

// Opens and closes a device, as a program's start and end do.
int32_t openCode(const char *name) {
  // The device is closed only when the open succeeded, so a refused name leaves no handle behind
  // and the card's code goes back unchanged.
  int32_t h = 0;
  const int32_t code = Mv_Init_Driver(&h, name);
  if (code == 0)
    Mv_Close_Driver(h);
  return code;
}

// The callback is a plain function and gets no pointer to the caller's data, so the sample travels
// through this global. 0xFFFFFFFF marks that nothing has arrived yet; measuredInput() sets it anew
// before every measurement.
uint32_t firstSample = 0;
void keepFirstSample(uint32_t, uint32_t, const uint32_t *samples, uint32_t) {
  // Only the first delivery is kept. Further buffers find the mark gone and leave the value alone,
  // so the result does not depend on how many of them the clock's step produces.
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
  // The steps depend on each other, and && stops at the first that fails. The clock then stays
  // where it is, no callback comes, and the caller gets 0xFFFFFFFF, which equals none of the
  // expected samples. With the rate at 1000.0, one millisecond of card time is enough for the
  // first sample.
  if (Mv_Config_Acquisition(h, 0, 0, 0, 1) == 0 &&
      Mv_Config_Timing_Acquisition(h, &rate, &reserved) == 0 &&
      Mv_Start_Acquisition(h, 2) == 0 &&
      Mv_Start_Buffer_Data_Request_Sync(h, keepFirstSample, -1, 1, nullptr) ==
          0)
    mvsim::advanceMs(1);
  // The close is outside the condition, so the handle is given back after a failed step too. It
  // also comes before any look at a recording file that the acquisition wrote.
  Mv_Close_Driver(h);
  return firstSample;
}

// Pulses that counter 0 of EXAM_COUNTER counts in two seconds.
uint32_t countedInTwoSeconds() {
  int32_t h = 0;
  uint32_t value = 0xFFFFFFFF;
  if (Mv_Init_Driver(&h, "EXAM_COUNTER") != 0)
    return value;
  // The counter is started and the start saved before the clock moves, so the whole 2000 ms are
  // counted: a rate of 1000 gives 2000 pulses, a rate of 10 gives 20. If the open fails, or the
  // counter is never read, the value stays 0xFFFFFFFF.
  Mv_Start_Counter(h, 0);
  Mv_Save_StartStop_Counter(h);
  mvsim::advanceMs(2000);
  Mv_Get_Counter(h, 0, &value, 0, 0);
  Mv_Close_Driver(h);
  return value;
}

// The comment on the first line and the text outside ASCII show up any rewriting in a byte
// comparison. The type is one that the library does not have built in; it defines no digital
// ports, which the refusal of a dio key for LAB depends on.
const QByteArray kLabConfig = R"(# The laboratory's card
[[type]]
name = "MV-AO04"
kind = "multifunction"
parameter = [{ number = 3, name = "Popis", text = "Čtyři výstupy" }]

[[device]]
name = "LAB"
type = "MV-AO04"
)";

} // namespace

// Each test makes an AdminHome, runs the real command in it as a separate process and looks at the
// exit status, the texts and the file left behind. Where the effect on a program matters, the same
// file is loaded into the card's library inside this process and a device is opened. That card is
// state shared by all tests here, so it is reset between them.
class SimcardAdminTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test calls this after every test function and every data row, after failed ones too.
  // Without it the devices loaded by one test would still be registered in the next.
  void cleanup() { mvsim::reset(); }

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

    // Registering a name again with the same type is a success that changes nothing for the
    // caller; with another type it is refused with status 1, and the message names the type that
    // holds the name.
    QCOMPARE(home.run({"add", "LAB_COUNTER", "MV-CT24"}).status, 0);
    r = home.run({"add", "LAB_COUNTER", "MV-MF01"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("je už zaregistrováno pro typ MV-CT24"));

    QCOMPARE(home.run({"remove", "LAB_COUNTER"}).status, 0);
    // The removal is checked on the library and not just on the command's status: after a reload
    // the name must be unknown. Removing it a second time is then an error, unlike adding it
    // twice.
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("LAB_COUNTER"), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(home.run({"remove", "LAB_COUNTER"}).status, 1);
  }

  void aBuiltInNameIsRemovedAndRegisteredAgain() {
    AdminHome home;
    // There is no file yet, and the name comes from the library's built-in set. Removing it
    // therefore has to write something that takes it out of that set while EXAM_GENERATE stays
    // usable.
    QCOMPARE(home.run({"remove", "EXAM_COUNTER"}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("EXAM_COUNTER"), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(openCode("EXAM_GENERATE"), 0);
    // The comparison is with the entire output, so a second line for the removed name, or any
    // heading, would fail it.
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
    // The loaded file also says speed = 60, yet the count is 1000 * 2 = 2000 and not 120000: the
    // virtual clock moves by what advanceMs() is given, whatever the speed.
    QCOMPARE(countedInTwoSeconds(), 2000u);

    Result r = home.run({"show", "EXAM_COUNTER"});
    QCOMPARE(r.status, 0);
    // The line end directly after the number matters: it proves that a value which was set carries
    // no "(výchozí)" mark. Counter 1 lies between the two that were set and has to show its
    // default of 20 with the mark.
    QVERIFY(r.out.contains(QRegularExpression("counter_rate.0 = 1000\n")));
    QVERIFY(r.out.contains(
        QRegularExpression("counter_rate.1 = 20 +\\(výchozí\\)")));
    QVERIFY(r.out.contains(QRegularExpression("counter_rate.2 = 5\n")));
    QVERIFY(r.out.contains(QRegularExpression("speed = 60 +\\(celá karta\\)")));
    QCOMPARE(home.run({"speed"}).out, QString("speed = 60\n"));

    // The two forms differ in reach: `input=` drops the whole table with kind and offset, while
    // `counter_rate.0=` drops one element and must leave counter 2 at its 5.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input="}).status, 0);
    QCOMPARE(home.run({"set", "EXAM_COUNTER", "counter_rate.0="}).status, 0);
    r = home.run({"show", "EXAM_GENERATE"});
    QVERIFY(
        r.out.contains(QRegularExpression("input.kind = sine +\\(výchozí\\)")));
    QVERIFY(r.out.contains(
        QRegularExpression("input.offset = 2048 +\\(výchozí\\)")));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    // With its own rate gone, counter 0 falls back to its default and counts 20 in two seconds,
    // which is 10 a second.
    QCOMPARE(countedInTwoSeconds(), 20u);
    QVERIFY(home.run({"show", "EXAM_COUNTER"})
                .out.contains(QRegularExpression("counter_rate.2 = 5\n")));
  }

  // An input channel's own keys and the impairments, as the help lists
  // them, reach a program; "input.N=" gives the channel back the input's
  // signal and "impair=" turns every impairment off.
  void channelKeysAndImpairmentsReachTheCard() {
    AdminHome home;
    QVERIFY(home.run({"set", "--help"})
                .out.contains(QRegularExpression(
                    "input.N.KLÍČ=HODNOTA +Vlastní signál vstupu N")));
    // Channel 0 gets an offset of its own and no kind, so it has to take the constant kind from
    // the input's signal and give 777, while 1234 stays in the file for the later steps.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.kind=constant",
                       "input.offset=1234", "input.0.offset=777",
                       "impair.noise_rms=2.5"})
                 .status,
             0);
    // The value is asked for by device name, without opening the device. It starts at -1, which no
    // expected result equals, so a call that sets nothing is noticed.
    const auto noiseRms = [] {
      double value = -1;
      int32_t flags = 0;
      char text[256] = {};
      Mv_Get_Info_DeviceName("EXAM_GENERATE", MV_DEV_NOISE_RMS, &value, text,
                             &flags);
      return value;
    };
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(noiseRms(), 2.5);
    // The noise has to go before the channel is measured: an exact comparison with 777 would not
    // hold on a signal with noise added to it.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "impair="}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(measuredInput(), 777u);
    QCOMPARE(noiseRms(), 0.0);
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.0="}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(measuredInput(), 1234u);
    // Channel 8 is outside the accepted numbers. That is a mistake in the command line itself,
    // hence status 2.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.8.offset=1"}).status, 2);
  }

  // The digital wiring, set port by port in the file's own text form, is
  // what the inputs read in a program; removing an entry brings back the
  // default pair.
  void digitalWiringReachesTheCard() {
    AdminHome home;
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "dio.1=constant 0x5A",
                       "dio.0=port 3", "dio.2=count 10"})
                 .status,
             0);
    // The ports were given in the order 1, 0, 2, but the table is written in ascending order of
    // the port number, each entry keeping its text as typed.
    QVERIFY(AdminHome::read(home.userFile)
                .contains(R"(dio = { 0 = "port 3", 1 = "constant 0x5A", 2 = )"
                          R"("count 10" })"));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    // What `port` reads, and how much it has grown in 1.5 s of card time.
    const auto readPort = [](int32_t port, uint32_t drivenOnThree) {
      // Port 3 is made an output and driven before anything is read, because an input wired to it
      // has to see that value already in the first reading. When the open fails, both results are
      // 0xFFFFFFFF and match no expectation.
      int32_t h = 0;
      uint32_t before = 0, after = 0xFFFFFFFF;
      if (Mv_Init_Driver(&h, "EXAM_GENERATE") != 0)
        return std::pair(after, after);
      Mv_Config_DIO(h, 3, MV_DIO_OUTPUT);
      Mv_Set_DO(h, 3, drivenOnThree);
      Mv_Get_DI(h, port, &before);
      mvsim::advanceMs(1500);
      Mv_Get_DI(h, port, &after);
      Mv_Close_Driver(h);
      // The growth is taken modulo 256, so that a reading which wraps within the 1.5 s still gives
      // the right difference: from 250 to 9 it is (9 - 250) & 0xFF = 15.
      return std::pair(after, (after - before) & 0xFF);
    };
    QCOMPARE(readPort(1, 0).first, 0x5Au);
    // Port 0 was wired to port 3, so it reads back the 0x21 that is driven there.
    QCOMPARE(readPort(0, 0x21).first, 0x21u);
    QCOMPARE(readPort(2, 0).second, 15u); // 10 steps a second
    const Result shown = home.run({"show", "EXAM_GENERATE"});
    QVERIFY(shown.out.contains("dio.1 = constant 0x5A\n"));

    QCOMPARE(home.run({"set", "EXAM_GENERATE", "dio.1="}).status, 0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(readPort(1, 0).first, 0u); // reads port 0 again, an input
    // The previous step removed one entry and left ports 0 and 2 set. `dio=` has to take the whole
    // key out of the file and not leave an empty table.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "dio="}).status, 0);
    QVERIFY(!AdminHome::read(home.userFile).contains("dio"));
    QVERIFY(home.run({"show", "EXAM_GENERATE"})
                .out.contains(QRegularExpression("dio = porty zapojené v "
                                                 "párech.*\\(výchozí\\)")));
  }

  // A recording named relative to the current folder, as in any command:
  // stored so that the library, which takes relative names from the
  // configuration's folder, plays that very file.
  void aRecordedSignalIsSetAndPlayed() {
    AdminHome home;
    const QString recordings = home.dir.filePath("recordings");
    home.write(recordings + "/run.txt", "3000\n1000\n");
    // The command runs inside the recordings folder, which lies outside the configuration's
    // folder. The name is therefore stored with its full path, as `show` prints it further down.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.kind=file",
                       "input.path=run.txt", "input.loop=true"},
                      {}, recordings)
                 .status,
             0);
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    // The recording holds 3000 and then 1000; the first measured sample has to be its first line.
    QCOMPARE(measuredInput(), 3000u);
    QVERIFY(home.run({"show", "EXAM_GENERATE"})
                .out.contains("input.path = " + recordings +
                              "/run.txt\n  input.loop = true\n"));

    // In the configuration's folder or below it the name stays relative,
    // so that the folder can move as a whole.
    const QString folder = QFileInfo(home.userFile).path();
    home.write(folder + "/signals/step.txt", "1500\n");
    // Only the path is given here; kind and loop stay from the earlier command. Typed as step.txt
    // inside "signals", it must become signals/step.txt, since the library starts from the folder
    // of simcard.toml.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "input.path=step.txt"}, {},
                      folder + "/signals")
                 .status,
             0);
    QVERIFY(
        AdminHome::read(home.userFile).contains("path = \"signals/step.txt\""));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(measuredInput(), 1500u);
  }

  // The command in the example's own comment, run where its recording
  // lies: the user's file then plays that recording, and on the example
  // itself it changes nothing, byte for byte.
  void theExamplesCommentCommandWorks() {
    AdminHome home;
    const QString folder = home.dir.filePath("examples");
    QDir().mkpath(folder);
    for (const char *name : {"input-file.toml", "signal.wav"})
      QVERIFY(
          QFile::copy(QString(EXAMPLES_DIR) + "/" + name, folder + "/" + name));
    const QString file = folder + "/input-file.toml";
    const QByteArray before = AdminHome::read(file);
    // The capture goes from "set" to the end of the comment's line and is then split at spaces. An
    // argument with a space in quotes would come apart here, so the example's command must do
    // without one.
    const QRegularExpression comment("simcardadmin (set [^\n]*)");
    const QStringList command =
        comment.match(before).captured(1).split(' ', Qt::SkipEmptyParts);
    QVERIFY(!command.isEmpty());
    Result r = home.run(command, {}, folder);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    QCOMPARE(openCode("EXAM_GENERATE"), 0); // it opens the recording
    // This time the command aims at the example itself, which already holds those values. Setting
    // a value to what it is must not reformat it or move a key.
    r = home.run(QStringList{"--config", "input-file.toml"} + command, {},
                 folder);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(AdminHome::read(file), before);
  }

  // A hand-kept file keeps its comments, key order and layout: only what
  // the command changes is written.
  void editingKeepsTheUsersText_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected");
    // The text is uneven on purpose: comments at line ends, a blank line between the tables, and
    // type before name in the second device. The expected texts are mostly made from it by
    // replacing the changed part, so every other byte has to match.
    const QByteArray card = "# The lab's card\n"
                            "[card]\n"
                            "journal = \"calls.txt\"   # for the log\n"
                            "speed = 2.5  # slow enough to watch\n"
                            "\n"
                            "# Counters of the bench\n"
                            "[[device]]\n"
                            "name = \"BENCH\"\n"
                            "type = \"MV-CT24\"\n"
                            "counter_rates = [1000, 50000, 0.5] # measured\n"
                            "gate_period_ms = 500 # half a second\n"
                            "\n"
                            "[[device]]\n"
                            "type = \"MV-MF01\"\n"
                            "name = \"SCOPE\"\n"
                            "input = { kind = \"sine\", frequency = 5 }\n";
    // The argument is 60 but the file gets 60.0: the speed is written as a TOML float even when it
    // is a whole number.
    QTest::newRow("a value in place")
        << card << QStringList{"speed", "60"}
        << QByteArray(card).replace("speed = 2.5", "speed = 60.0");
    // Two keys change in one command. Only the middle number of the array is replaced, and the new
    // key goes right after the device's last line, ahead of the blank line that separates it from
    // the next device.
    QTest::newRow("an element of an array, a new key")
        << card
        << QStringList{"set", "BENCH", "counter_rate.1=7", "irq_queue=16"}
        << QByteArray(card)
               .replace("[1000, 50000, 0.5]", "[1000, 7, 0.5]")
               .replace("half a second\n", "half a second\nirq_queue = 16\n");
    QTest::newRow("a key of an inline table, its order kept")
        << card << QStringList{"set", "SCOPE", "input.amplitude=20"}
        << QByteArray(card).replace("frequency = 5 }",
                                    "frequency = 5, amplitude = 20 }");
    // The starting text is the card without its input line, and the expected one has a fresh line
    // in the same place, at the end of SCOPE's table.
    QTest::newRow("a new inline table")
        << QByteArray(card).replace(
               "input = { kind = \"sine\", frequency = 5 }\n", "")
        << QStringList{"set", "SCOPE", "input.kind=noise"}
        << QByteArray(card).replace("{ kind = \"sine\", frequency = 5 }",
                                    "{ kind = \"noise\" }");
    QTest::newRow("KEY= takes the line out")
        << card << QStringList{"set", "BENCH", "gate_period_ms="}
        << QByteArray(card).replace("gate_period_ms = 500 # half a second\n",
                                    "");
    QTest::newRow("a device at the end")
        << card << QStringList{"add", "NEW", "MV-CT24"}
        << card + "\n[[device]]\nname = \"NEW\"\ntype = \"MV-CT24\"\n";
    // The expected cut runs from "# Counters" to the second [[device]] header, found by the type
    // line that follows it there. So the comment directly above the device goes with it, and so
    // does the blank line after it.
    QTest::newRow("a device out with its comment")
        << card << QStringList{"remove", "BENCH"}
        << QByteArray(card).remove(card.indexOf("# Counters"),
                                   card.indexOf("[[device]]\ntype") -
                                       card.indexOf("# Counters"));
    // The file ends its lines with \r\n, and the added [card] table must do the same. A plain \n
    // would leave a file with mixed line ends.
    QTest::newRow("a new [card], line ends kept")
        << QByteArray("# Mine\r\n[[device]]\r\nname = \"A\"\r\ntype = "
                      "\"MV-CT24\"\r\n")
        << QStringList{"speed", "3"}
        << QByteArray("# Mine\r\n[[device]]\r\nname = \"A\"\r\ntype = "
                      "\"MV-CT24\"\r\n\r\n[card]\r\nspeed = 3.0\r\n");
    // builtin_devices = 0 turns off both built-in names at once. To lose only EXAM_GENERATE, the
    // command has to write EXAM_COUNTER out as a device of the file, and it puts it ahead of the
    // user's own.
    QTest::newRow("a built-in name out: the other written ahead")
        << QByteArray("# Mine\n\n[[device]]\nname = \"A\"\ntype = "
                      "\"MV-CT24\"\n")
        << QStringList{"remove", "EXAM_GENERATE"}
        << QByteArray("# Mine\n\n[[device]]\nname = \"EXAM_COUNTER\"\ntype = "
                      "\"MV-CT24\"\n\n[[device]]\nname = \"A\"\ntype = "
                      "\"MV-CT24\"\n\n[card]\nbuiltin_devices = 0\n");
    const QByteArray mark = "\xEF\xBB\xBF";
    QTest::newRow("a byte order mark: line 1 edited in place")
        << mark + "card.speed = 2 # c\n# the end\n"
        << QStringList{"speed", "3"}
        << mark + "card.speed = 3.0 # c\n# the end\n";
    const QByteArray rates = "[[device]]\n"
                             "name = \"BENCH\"\n"
                             "type = \"MV-CT24\"\n"
                             "counter_rates = [\n"
                             "  1000, # first\n"
                             "  2000, # second\n"
                             "]\n";
    // The new number goes behind the comma of the last one and before that line's comment, so 2000
    // keeps "# second" beside it. The trailing comma is kept.
    QTest::newRow("an array grows, its comments kept")
        << rates << QStringList{"set", "BENCH", "counter_rate.2=5"}
        << QByteArray(rates).replace("2000, #", "2000, 5, #");
    // Counter 1 is the last element, so the array becomes shorter instead of getting a default in
    // the gap. The comment of the removed number stays, now alone on its line.
    QTest::newRow("an array shrinks, its comments kept")
        << rates << QStringList{"set", "BENCH", "counter_rate.1="}
        << QByteArray(rates).replace("  2000, # second", " # second");
    // A comment right above a device normally goes with it, as in the row with "# Counters". At
    // the very top of the file it is taken as the file's own and stays.
    QTest::newRow("the first device out, the file's opening comment kept")
        << QByteArray("# My card\n[[device]]\nname = \"A\"\ntype = "
                      "\"MV-CT24\"\n\n[[device]]\nname = \"B\"\ntype = "
                      "\"MV-CT24\"\n")
        << QStringList{"remove", "A"}
        << QByteArray("# My card\n[[device]]\nname = \"B\"\ntype = "
                      "\"MV-CT24\"\n");
    // The last line of the literal string begins with # and stands directly above the device.
    // Looked at line by line it resembles the device's comment; removing it would take away the
    // closing quotes and break the file.
    const QByteArray literal = "[[type]]\n"
                               "name = \"MV-X\"\n"
                               "note = '''\n"
                               "two lines\n"
                               "# not a comment'''\n"
                               "[[device]] # mine\n"
                               "name = \"A\"\n"
                               "type = \"MV-CT24\"\n";
    QTest::newRow("a multi-line string ending in a # line above a device")
        << literal << QStringList{"remove", "A"}
        << literal.left(literal.indexOf("[[device]]"));
  }
  void editingKeepsTheUsersText() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, content);
    const Result r = home.run(QStringList{"--config", file} + arguments);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(AdminHome::read(file), expected);
    // An edit in place is silent. When the command has to write the file anew it says so on
    // standard error, so an empty error text is a condition here and not just tidiness.
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
  }

  // Recording files are named like the other files, relative to the
  // command's current folder, and the card records into them.
  void recordingFilesAreSetAndWritten() {
    AdminHome home;
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "record.input=in.wav",
                       "record.output=out.wav"})
                 .status,
             0);
    const QString folder = home.dir.path();
    QVERIFY(home.run({"show", "EXAM_GENERATE"})
                .out.contains("record.output = " + folder +
                              "/out.wav\n  record.input = " + folder +
                              "/in.wav"));
    QCOMPARE(loadAsAProgram(home.userFile), std::string());
    // The returned sample does not matter; the call is made so that the device acquires and is
    // closed again, after which the recording can be inspected.
    measuredInput(); // acquires while the device is open
    // A plain WAV header takes 44 bytes, so a larger file holds samples and not just the header.
    QVERIFY(QFileInfo(folder + "/in.wav").size() > 44);
    // One `record=` clears both directions that were set separately above.
    QCOMPARE(home.run({"set", "EXAM_GENERATE", "record="}).status, 0);
    QVERIFY(home.run({"show", "EXAM_GENERATE"})
                .out.contains("record.input = (nezaznamenává se)"));
  }

  // The status tells the kinds of failure apart. 2 means that the command line is wrong by itself:
  // its form, an unknown key, or a number outside the general range. 1 means that it is well
  // formed but does not fit the configuration, such as a name that is taken, an unknown type or a
  // missing recording.
  void commandsAnswerWithTheirStatus_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // standard output and error
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << "komentáře a úprava textu zůstanou";
    QTest::newRow("help of set")
        << QStringList{"help", "set"} << 0 << "counter_rate.N=ČÍSLO";
    QTest::newRow("set --help")
        << QStringList{"set", "--help"} << 0
        << "input.kind=sine|square|triangle|sawtooth|constant|noise|file";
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
    // The limit is 255 bytes, so 256 letters are the shortest name that is too long.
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
        << QStringList{"set", "LAB", "input.kind=ramp"} << 2
        << "sine, square, triangle, sawtooth, constant, noise nebo file";
    // 24 times "1," and a final "1" make 25 numbers, one more than there are counters.
    QTest::newRow("25 rates")
        << QStringList{"set", "EXAM_COUNTER",
                       "counter_rates=" + QString("1,").repeated(24) + "1"}
        << 2 << "nejvýše 24 čísel";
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
    QTest::newRow("dio port 16")
        << QStringList{"set", "LAB", "dio.16=port 0"} << 2 << "čísla 0 až 15";
    QTest::newRow("dio of another form")
        << QStringList{"set", "LAB", "dio.0=wire 1"} << 2
        << "očekává se „port N“";
    QTest::newRow("dio count above 1e9")
        << QStringList{"set", "LAB", "dio.0=count 2e9"} << 2
        << "0 až 1000000000 kroků";
    // The form "port 1" is right, so the refusal comes from the type of LAB, with status 1. In the
    // row "dio port 16" the number is wrong for any device, which gives 2.
    QTest::newRow("dio on a type without ports")
        << QStringList{"set", "LAB", "dio.0=port 1"} << 1
        << "type has 0 digital ports";
    // 256 is one more than an eight-bit port can hold. The limit belongs to the device's port and
    // not to the form of the value, hence 1 and not 2.
    QTest::newRow("dio constant wider than the port")
        << QStringList{"set", "EXAM_GENERATE", "dio.0=constant 256"} << 1
        << "\"constant V\" (0 to 255)";
    // Nothing is wrong with the keys themselves. The refusal quotes what the library would say, so
    // the new configuration is tried on it before the file is replaced.
    QTest::newRow("missing recording")
        << QStringList{"set", "LAB", "input.kind=file", "input.path=none.wav"}
        << 1 << "knihovna by konfiguraci odmítla: ";
    QTest::newRow("speed 0")
        << QStringList{"speed", "0"} << 2 << "od 0.000001 do 1000000";
    // The argument begins with a dash like an option. It has to reach the command as a number and
    // be refused for its range, not answered with the message for an unknown option.
    QTest::newRow("speed -1, a value and not an option")
        << QStringList{"speed", "-1"} << 2 << "Rychlost „-1“ neplatí";
    QTest::newRow("version")
        << QStringList{"--version"} << 0 << "simcardadmin 1.0.0\n";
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
    // The file gets a folder of its own, so that the listing at the end shows just what the
    // command leaves there.
    const QString file = home.dir.filePath("lab/card.toml");
    home.write(file, kLabConfig);
    const Result r = home.run(QStringList{"--config", file} + arguments);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(output), qPrintable(r.out + r.err));
    QCOMPARE(AdminHome::read(file), kLabConfig);
    // QDir::Hidden is needed to see leftovers, since the temporary and lock files have names that
    // begin with a dot.
    QCOMPARE(
        QDir(home.dir.filePath("lab")).entryList(QDir::Files | QDir::Hidden),
        QStringList{"card.toml"});
  }

  void checkNamesFileLineAndKey_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    // The file holds nothing but a fault rule, so the two types and two devices in the count are
    // the built-in ones. The rule brings a warning and does not make the check fail.
    QTest::newRow("sound, with a fault rule that the check ignores")
        << QByteArray("[[fault]]\noperation = \"Mv_Init_Driver\"\n") << 0
        << "card.toml: konfigurace je v pořádku (typy zařízení: 2, "
           "zařízení: 2).\nPozor: pravidla [[fault]] (1)";
    QTest::newRow("TOML syntax")
        << QByteArray("[card]\nspeed = \n") << 1 << "card.toml:2";
    QTest::newRow("unknown type")
        << QByteArray("\n[[device]]\nname = \"X\"\ntype = \"MV-XX\"\n") << 1
        << "card.toml:2: device.type: unknown device type \"MV-XX\"";
    // Each device is checked on its own, beside the rest of the file
    // without the comments between the devices: the lines stay the file's.
    QTest::newRow("two unknown types, a table and comments between")
        << QByteArray("# lab\n[[device]]\nname = \"A\"\ntype = \"MV-XX\"\n\n"
                      "# between\n[card]\nspeed = 2\n\n# more\n\n"
                      "[[device]]\nname = \"B\"\ntype = \"MV-YY\"\n")
        << 1 << "card.toml:12: device.type: unknown device type \"MV-YY\"";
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
    // The file can also be named by --config; the outcome has to be the same as with the argument.
    QCOMPARE(home.run({"--config", file, "check"}).status, status);
  }

  void checkWithoutAFile() {
    AdminHome home;
    // Without any file the built-in configuration applies, and that is sound. A file that was
    // named but does not exist is an error instead.
    QCOMPARE(home.run({"check"}).status, 0);
    QCOMPARE(home.run({"check", home.dir.filePath("none.toml")}).status, 1);
  }

  void everyExampleConfigurationIsSound() {
    AdminHome home;
    const QDir examples(EXAMPLES_DIR);
    const QStringList files = examples.entryList({"*.toml"}, QDir::Files);
    // Without this guard a wrong folder would give an empty list, the loop would run no round and
    // the test would pass.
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
    home.write(real, kLabConfig);
    QFile::setPermissions(real, QFileDevice::ReadOwner |
                                    QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup);
    const QString link = home.dir.filePath("link.toml");
    QVERIFY(QFile::link(real, link));
    Result r = home.run({"--config", link, "set", "LAB", "input.kind=noise"});
    QCOMPARE(r.status, 0);
    // Putting the new file in the place of the link's own name would turn the link into a regular
    // file and leave real.toml with its old content. This line and the next rule that out.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(AdminHome::read(real).contains("kind = \"noise\""));
    // Qt reports the rights of the current user as a separate group of bits beside owner, group
    // and other. Those depend on who runs the test, so the mask leaves them out.
    const auto modeBits =
        QFileDevice::Permissions(0x7077); // owner, group, other
    QCOMPARE(QFile::permissions(real) & modeBits, QFileDevice::ReadOwner |
                                                      QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup);

    // The path treats the regular file real.toml as a folder, so "sub" cannot be created below it,
    // not even by root.
    const QString blocked = home.dir.filePath("real.toml/sub/card.toml");
    r = home.run({"--config", blocked, "speed", "2"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("nelze zapsat"), qPrintable(r.err));
    QCOMPARE(QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"link.toml", "real.toml"}));
  }

  // What cannot be edited in place (here a table made by dotted keys) is
  // written anew, and the command says so on standard error.
  void aFileThatCannotBeEditedInPlaceIsWrittenAnew() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, "# dotted\ncard.journal = \"calls.txt\"\n");
    const Result r = home.run({"--config", file, "speed", "4"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains("komentáře a původní úprava textu se nezachovaly"),
             qPrintable(r.err));
    // Standard output stays free of the note, so a caller that reads it gets only the command's
    // result.
    QVERIFY(!r.out.contains("Poznámka"));
    QVERIFY(AdminHome::read(file).contains("speed = 4"));
  }

  // Only a regular file is read or replaced: a device node (of the test's
  // own), a pipe, a folder, and a link to a node, named by --config or by
  // the variable, are refused at once and left as they were.
  void onlyARegularFileIsReadOrWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("byVariable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Every row made in this loop exists twice: with the path given by --config and with it in
    // MORVIK_VEZ01_CONFIG. Both ways have to end in the same refusal.
    for (const bool byVariable : {false, true}) {
      const char *how = byVariable ? ", by the variable" : "";
      QTest::addRow("device, add%s", how)
          << "device" << byVariable << QStringList{"add", "X", "MV-CT24"}
          << "je to zařízení; zapisuje se jen do obyčejného souboru";
      QTest::addRow("device, devices%s", how)
          << "device" << byVariable << QStringList{"devices"}
          << "nelze přečíst: je to zařízení";
      QTest::addRow("link to a device, speed%s", how)
          << "link" << byVariable << QStringList{"speed", "2"}
          << "je to zařízení";
      QTest::addRow("pipe, set%s", how)
          << "pipe" << byVariable
          << QStringList{"set", "EXAM_COUNTER", "irq_queue=5"} << "je to roura";
      QTest::addRow("pipe, show%s", how)
          << "pipe" << byVariable << QStringList{"show", "EXAM_COUNTER"}
          << "nelze přečíst: je to roura";
      QTest::addRow("folder, remove%s", how)
          << "folder" << byVariable << QStringList{"remove", "EXAM_COUNTER"}
          << "je to složka";
    }
    QTest::addRow("pipe, check") << "pipe" << false << QStringList{"check"}
                                 << "nelze přečíst: je to roura";
  }
  void onlyARegularFileIsReadOrWritten() {
    QFETCH(QString, kind);
    QFETCH(bool, byVariable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    AdminHome home;
    const QByteArray node = home.dir.filePath("node").toUtf8();
    const QByteArray pipe = home.dir.filePath("pipe").toUtf8();
    // Making a character device needs root or CAP_MKNOD; without that right the test fails on this
    // line. The node lies in the temporary folder, so a command that did replace it would harm no
    // device of the system.
    QCOMPARE(::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
    QCOMPARE(::mkfifo(pipe.constData(), 0666), 0);
    QVERIFY(QDir().mkdir(home.dir.filePath("folder")));
    QVERIFY(QFile::link(node, home.dir.filePath("link")));
    // Only the kind "device" differs from the name of its entry, which is "node". The kinds
    // "pipe", "folder" and "link" are entry names already.
    const QString path = home.dir.filePath(kind == "device" ? "node" : kind);
    const Result r = byVariable
                         ? home.run(arguments, {{"MORVIK_VEZ01_CONFIG", path}})
                         : home.run(QStringList{"--config", path} + arguments);
    // A command that opened the pipe for reading would block, since nothing ever writes to it. It
    // would then run into the limit in finished() and give -1 instead of 1.
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    struct stat status {};
    // lstat looks at the entry itself and does not follow links. If a regular file had been
    // renamed over the node or the pipe, the type bits would show it.
    QCOMPARE(::lstat(node.constData(), &status), 0);
    QVERIFY(S_ISCHR(status.st_mode));
    QCOMPARE(::lstat(pipe.constData(), &status), 0);
    QVERIFY(S_ISFIFO(status.st_mode));
    QVERIFY(QFileInfo(home.dir.filePath("link")).isSymLink());
    // QDir::System is what makes Qt list pipes and device nodes; without it these two would be
    // missing from the result.
    QCOMPARE(QDir(home.dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                            QDir::NoDotAndDotDot),
             (QStringList{"folder", "link", "node", "pipe"}));
    QVERIFY(QDir(home.dir.filePath("folder")).isEmpty());
  }

  // A write-protected file and a loop of links are refused; a link to a
  // file not made yet stays a link, and the file is made.
  void protectedFilesAndLinks() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, kLabConfig);
    // A mode without write permission does not stop root, and renaming a new file over the old one
    // needs rights on the folder only. The refusal therefore cannot be left to the system: the
    // command has to look at the mode.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner |
                                            QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther));
    Result r = home.run({"--config", file, "add", "X", "MV-CT24"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("chráněn proti zápisu"), qPrintable(r.err));
    QCOMPARE(AdminHome::read(file), kLabConfig);

    const QString loop = home.dir.filePath("loop.toml");
    // The first link points to a name that does not exist yet; the second one makes that name and
    // points back. Each then leads to the other without end.
    QVERIFY(QFile::link(home.dir.filePath("loop2.toml"), loop));
    QVERIFY(QFile::link(loop, home.dir.filePath("loop2.toml")));
    r = home.run({"--config", loop, "speed", "2"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("smyčku"), qPrintable(r.err));
    QVERIFY(QFileInfo(loop).isSymLink());

    const QString dangling = home.dir.filePath("dangling.toml");
    QVERIFY(QFile::link(home.dir.filePath("made.toml"), dangling));
    r = home.run({"--config", dangling, "speed", "2"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The link had no target before the command. The new file must appear under the target's name,
    // made.toml, with the link still pointing to it.
    QVERIFY(QFileInfo(dangling).isSymLink());
    QVERIFY(AdminHome::read(home.dir.filePath("made.toml"))
                .contains("speed = 2.0"));
  }

  // The temporary file that a killed command left behind (its name is in
  // the lock file it left) goes with the next change; files of the user's
  // that merely look like one stay, read-only or not.
  void onlyTheCommandsOwnTemporaryFileIsRemoved() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, kLabConfig);
    // This sets up what a killed command leaves: a partly written temporary file, and a lock file
    // that holds its name. Only that entry marks the file as one to delete.
    home.write(home.dir.filePath(".card.toml.Ab12Cd"), "[card");
    home.write(home.dir.filePath(".card.toml.lock"), ".card.toml.Ab12Cd\n");
    // The name ending in .202412 has a six-character suffix, just like the real temporary file, so
    // a rule based on the pattern of the name would delete it. The last one has the same suffix as
    // the real one but belongs to another file.
    const QStringList mine = {".card.toml.backup", ".card.toml.202412",
                              ".card.toml.keep", ".other.toml.Ab12Cd"};
    for (const QString &name : mine)
      home.write(home.dir.filePath(name), "mine");
    QVERIFY(QFile::setPermissions(home.dir.filePath(".card.toml.202412"),
                                  QFile::ReadOwner));
    QCOMPARE(home.run({"--config", file, "speed", "2"}).status, 0);
    QStringList left =
        QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden);
    // The temporary file and the lock file are missing from the expected list: the successful
    // change has to clear away both.
    QStringList expected = mine + QStringList{"card.toml"};
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    // After the second change the lock file of the killed command is gone, and still none of the
    // similar files may be touched.
    QCOMPARE(home.run({"--config", file, "speed", "3"}).status, 0);
    for (const QString &name : mine)
      QCOMPARE(AdminHome::read(home.dir.filePath(name)), QByteArray("mine"));
  }

  // Root editing another user's file leaves it that user's, with its mode;
  // a file with a second hard link is refused, both names untouched.
  void theOwnerModeAndHardLinksAreKept() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, kLabConfig);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    // Only root can give a file to another user. Run by anyone else, the test checks the mode and
    // the hard link and skips the owner.
    const bool root = ::geteuid() == 0;
    constexpr uid_t kOtherUid = 4321;
    if (root)
      QVERIFY(::chown(QFile::encodeName(file).constData(), kOtherUid,
                      kOtherUid) == 0);
    Result r = home.run({"--config", file, "speed", "2"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    struct stat status {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &status) == 0);
    // The mask drops the bits for the file type, which st_mode carries together with the
    // permissions.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    if (root) {
      QCOMPARE(status.st_uid, kOtherUid);
      QCOMPARE(status.st_gid, gid_t(kOtherUid));
    }
    const QString second = home.dir.filePath("second.toml");
    // Replacing a file by renaming gives one name a new inode, while the second name would keep
    // the old content. The two would silently part, which is why the command refuses.
    QVERIFY(::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(second).constData()) == 0);
    const QByteArray before = AdminHome::read(file);
    r = home.run({"--config", file, "speed", "3"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("více pevných odkazů"), qPrintable(r.err));
    QCOMPARE(AdminHome::read(second), before);
    QCOMPARE(AdminHome::read(file), before);
  }

  // A path through a link and ".." is stored as the file the system
  // opens for it, not as the text without "link/..".
  void aPathThroughALinkAndTwoDotsNamesTheSystemsFile() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, kLabConfig);
    QVERIFY(QDir(home.dir.path()).mkpath("other/inner"));
    // The link leads to other/inner, so for the system link/.. is the folder "other". Shortening
    // the text alone would give sig.txt beside card.toml, where no such file exists.
    home.write(home.dir.filePath("other/sig.txt"), "100\n200\n");
    QVERIFY(QFile::link(home.dir.filePath("other/inner"),
                        home.dir.filePath("link")));
    const Result r =
        home.run({"--config", file, "set", "LAB", "input.kind=file",
                  "input.path=link/../sig.txt"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY2(AdminHome::read(file).contains("path = \"other/sig.txt\""),
             AdminHome::read(file).constData());
  }

  // Commands killed at any moment leave the old or the new file, never a
  // part of one; the next change clears what they left (temporary files,
  // a lock file) and finds the lock free.
  void killedCommandsLeaveAWholeFile() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, kLabConfig);
    for (int i = 0; i < 20; ++i) {
      QProcess process;
      home.start(process, {"--config", file, "set", "LAB",
                           QString("input.amplitude=%1").arg(i)});
      QVERIFY(process.waitForStarted());
      // The kill comes later each time, from 0 to 95 ms after the start in steps of 5 ms, so that
      // the rounds hit different stages of the command.
      QThread::usleep(static_cast<unsigned long>(i) * 5000);
      process.kill();
      process.waitForFinished();
      // The check runs after every kill, because a later command could cover up a damaged file.
      // Either content, old or new, passes it.
      QCOMPARE(home.run({"check", file}).status, 0);
    }
    QCOMPARE(home.run({"--config", file, "speed", "2"}).status, 0);
    // One undisturbed change has to get past whatever lock was left and remove the remains of all
    // the rounds before.
    QCOMPARE(QDir(home.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"card.toml"});
    QVERIFY(AdminHome::read(file).startsWith("# The laboratory's card\n"));
  }

  // Twenty commands at once on one file, the first of them making it:
  // every change that says success is in the file.
  void concurrentChangesAreAllKept() {
    AdminHome home;
    constexpr int kCount = 20;
    // A QProcess can be neither copied nor moved, so the vector holds pointers. All commands are
    // started before the first is waited for; waiting inside the first loop would run them one
    // after another.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < kCount; ++i) {
      processes.push_back(std::make_unique<QProcess>());
      home.start(*processes.back(),
                 {"add", QString("PARALLEL_%1").arg(i), "MV-CT24"});
    }
    for (const auto &process : processes) {
      const Result r = AdminHome::finished(*process);
      QVERIFY2(r.status == 0, qPrintable(r.err));
    }
    const QString devices = home.run({"devices"}).out;
    for (int i = 0; i < kCount; ++i)
      QVERIFY2(devices.contains(QString("PARALLEL_%1 ").arg(i)),
               qPrintable(devices));
    // With the last command done, neither a lock nor a temporary file may remain in the folder
    // that the first one made.
    QCOMPARE(QDir(QFileInfo(home.userFile).path())
                 .entryList(QDir::Files | QDir::Hidden),
             QStringList{"simcard.toml"});
  }

  // Without HOME and XDG_CONFIG_HOME there is nowhere to write: `path`
  // says so, and prints nothing else.
  void pathWithoutAHome() {
    AdminHome home;
    const Result r =
        home.run({"path"}, {{"HOME", ""}, {"XDG_CONFIG_HOME", ""}});
    QCOMPARE(r.status, 1);
    // A script may take the output of `path` as a file name, so the reason may appear only on
    // standard error.
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains("chybí proměnné HOME i XDG_CONFIG_HOME"),
             qPrintable(r.err));
  }

  // `check` goes on after an error and names every one it finds.
  void checkReportsEveryError() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    home.write(file, "[card]\n"
                     "speed = -1\n"
                     "\n"
                     "[[device]]\n"
                     "name = \"A\"\n"
                     "type = \"MV-XX\"\n"
                     "\n"
                     "[[device]]\n"
                     "name = \"C\"\n"
                     "type = \"MV-CT24\"\n"
                     "counter_rates = [1, -5]\n"
                     "\n"
                     "[[device]]\n"
                     "name = \"B\"\n"
                     "type = \"MV-YY\"\n");
    const Result r = home.run({"check", file});
    QCOMPARE(r.status, 1);
    for (const char *expected :
         {"card.toml:2: card.speed", "card.toml:4: device.type",
          "card.toml:11: device.counter_rates", "card.toml:13: device.type",
          "(chyby: 4)"})
      QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QCOMPARE(r.out, QString());
  }

  // Many faulty devices, each checked on its own: every one is named once,
  // with its own line, and the sound device between them is still opened.
  void checkNamesEachOfManyFaultyDevices() {
    AdminHome home;
    const QString file = home.dir.filePath("card.toml");
    constexpr int kCount = 300;
    QByteArray content = "# many\n";
    for (int i = 0; i < kCount; ++i)
      content += QString("[[device]]\nname = \"D%1\"\ntype = \"MV-XX\"\n\n")
                     .arg(i)
                     .toUtf8();
    // GOOD has a known type and a period that is out of range. That error can be found only if the
    // check goes on past the 300 devices before it.
    content += "[[device]]\nname = \"GOOD\"\ntype = \"MV-CT24\"\n"
               "gate_period_ms = 0\n";
    home.write(file, content);
    const Result r = home.run({"check", file});
    QCOMPARE(r.status, 1);
    for (int i = 0; i < kCount; i += 37)
      QVERIFY2(
          r.err.contains(QString("card.toml:%1: device.type").arg(2 + 4 * i)),
          qPrintable(r.err));
    QCOMPARE(r.err.count("device.type"), kCount);
    QVERIFY2(
        r.err.contains(
            QString("card.toml:%1: device.gate_period_ms").arg(5 + 4 * kCount)),
        qPrintable(r.err));
    QVERIFY2(r.err.contains(QString("(chyby: %1)").arg(kCount + 1)),
             qPrintable(r.err));
  }
  // unplug and replug against a real running program of the user: the
  // program's wait answers the removal, its reopen answers it until the
  // replug, then opens; its old handle stays invalid. A segment that is
  // not the user's alone is never written to. The segments live in a
  // folder of the test's own, so that no other program on the machine is
  // reached.
  void unplugAndReplugARunningProgram() {
    AdminHome home;
    QTemporaryDir segments;
    const QList<QPair<QString, QString>> env = {
        {"MORVIK_VEZ01_MONITOR_DIR", segments.path()}};
    QProcess probe;
    // The probe is not the administration command, so AdminHome::start() cannot launch it and its
    // environment is built here. It must have the same segment folder as `env`, or the command
    // would not find the running program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("MORVIK_VEZ01_CONFIG");
    environment.insert("XDG_CONFIG_HOME", home.dir.filePath("config"));
    environment.insert("MORVIK_VEZ01_MONITOR_DIR", segments.path());
    probe.setProcessEnvironment(environment);
    probe.start(UNPLUG_PROBE, {"EXAM_COUNTER"});
    // The probe prints its first line after the device is open. Waiting for it makes sure that the
    // segment exists before the command looks for it.
    QVERIFY(probe.waitForReadyRead(10000));
    const QString opened = QString::fromUtf8(probe.readLine()).trimmed();
    QVERIFY2(opened.startsWith("opened " + segments.path()),
             qPrintable(opened));
    // "opened " is 7 characters long; what follows is the path of the segment.
    const QString segment = opened.mid(7);

    // Giving the group read permission is enough for the segment to be passed over, as if no
    // program were running. The mode has to go back to 0600 before the real attempt.
    QVERIFY(chmod(segment.toUtf8().constData(), 0640) == 0);
    Result open = home.run({"unplug", "EXAM_COUNTER"}, env);
    QCOMPARE(open.status, 1);
    QVERIFY(open.err.contains("Žádný běžící program"));
    QVERIFY(chmod(segment.toUtf8().constData(), 0600) == 0);

    const Result unplugged = home.run({"unplug", "EXAM_COUNTER"}, env);
    QCOMPARE(unplugged.status, 0);
    QCOMPARE(unplugged.out, QStringLiteral("EXAM_COUNTER: odpojeno v "
                                           "unplug_probe (proces %1)\n")
                                .arg(probe.processId()));
    // One read may bring only part of a line, so this waits until a complete one is there. If
    // nothing comes for 10 seconds the loop ends, and the comparison fails on the short text
    // instead of hanging.
    auto lineOf = [&probe] {
      while (!probe.canReadLine() && probe.waitForReadyRead(10000)) {
      }
      return QString::fromUtf8(probe.readLine()).trimmed();
    };
    QCOMPARE(lineOf(), QStringLiteral("wait 38"));
    // The probe tries again about every 20 ms but prints a code only when it differs from the
    // last, so one line stands for all the attempts until the replug.
    QCOMPARE(lineOf(), QStringLiteral("reopen 38"));
    // Neither a name that no program has open nor a malformed one may reach the probe. The lines
    // read below would show it if they did.
    const Result unknown = home.run({"replug", "NO_SUCH"}, env);
    QCOMPARE(unknown.status, 1);
    QCOMPARE(home.run({"replug", "bad\tname"}, env).status, 2);
    // The probe gives up 30 seconds after its opening and then ends with 3, so everything up to
    // this command has to fit into that time.
    const Result replugged = home.run({"replug", "EXAM_COUNTER"}, env);
    QCOMPARE(replugged.status, 0);
    QVERIFY(replugged.out.contains("EXAM_COUNTER: připojeno v unplug_probe"));
    QCOMPARE(lineOf(), QStringLiteral("reopened"));
    // Plugging the device in again does not bring the old handle back: reading a counter through
    // it and closing it both answer 38, while the new handle closes with 0.
    QCOMPARE(lineOf(), QStringLiteral("old 38"));
    QCOMPARE(lineOf(), QStringLiteral("close old 38"));
    QCOMPARE(lineOf(), QStringLiteral("close new 0"));
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    // The folder has to be empty before the second probe starts, or the last check of this test
    // could not tell whose segment was left.
    QVERIFY(QDir(segments.path()).isEmpty());

    // A program that closes the removed device's handle keeps its segment
    // (a replug must still reach it) until it ends.
    QProcess gone;
    gone.setProcessEnvironment(environment);
    gone.start(UNPLUG_PROBE, {"EXAM_COUNTER", "gone"});
    QVERIFY(gone.waitForReadyRead(10000));
    QCOMPARE(home.run({"unplug", "EXAM_COUNTER"}, env).status, 0);
    QVERIFY(gone.waitForFinished(10000));
    QCOMPARE(gone.exitCode(), 0);
    // The output read here also holds the line of the ended wait, so only its end is compared. The
    // handle was closed while the device was still removed, hence 38.
    QVERIFY(QString::fromUtf8(gone.readAll()).endsWith("close 38\n"));
    QVERIFY2(QDir(segments.path()).isEmpty(),
             qPrintable(QDir(segments.path()).entryList().join(' ')));
  }
};

// This main creates a QCoreApplication only, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(SimcardAdminTest)
#include "tst_simcardadmin.moc"
