// A registered device's own information, the run-time parameters of an open
// device, and the operations that open the administration window.
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "AnalogDevice.h"
#include "ScopedEnvironment.h"
#include "ScriptedCard.h"
#include "morvik_vez01.h"

using namespace mvsim;

namespace {

// One query's return code and its three outputs, filled by both info and parameter below. The code
// and the flags start at -1, so an expected 0 in either field shows that the call really wrote it.
struct InfoAnswer {
  int32_t code = -1;
  double value = 0;
  std::string text;
  int32_t flags = -1;
};

// Asks by device name, with no handle needed. The text buffer starts zeroed, so a refused call
// that writes nothing leaves an empty string instead of stray bytes.
InfoAnswer info(const char *device, int32_t number) {
  InfoAnswer a;
  char text[MV_NAME_SIZE] = {};
  a.code = Mv_Get_Info_DeviceName(device, number, &a.value, text, &a.flags);
  a.text = text;
  return a;
}

// The same query through an open handle. It sees the changes made by Mv_Set_Parameters on that
// handle, where info takes only a registered name.
InfoAnswer parameter(int32_t h, int32_t number) {
  InfoAnswer a;
  char text[MV_NAME_SIZE] = {};
  a.code = Mv_Get_Parameters(h, number, &a.value, text, &a.flags);
  a.text = text;
  return a;
}

// A stand-in for the administration window: records its arguments and ends
// with the given status.
QString standIn(const QTemporaryDir &dir, int status) {
  const QString path = dir.filePath("simcardmanager");
  // The stream is a temporary that ends with this statement, so the script is flushed and closed
  // before its mode is changed and before anything runs it. The script writes its arguments with a
  // single >, so the args file holds those of the latest run alone.
  std::ofstream(path.toStdString())
      << "#!/bin/sh\necho \"$@\" > '" << dir.filePath("args").toStdString()
      << "'\nexit " << status << "\n";
  ::chmod(path.toLocal8Bit().constData(), 0700);
  return path;
}

} // namespace

// Each test builds its ScriptedCard before it opens a device or changes the environment, so the
// card is destroyed after them. Slots ending in _data supply the rows for the test of the same
// name.
class DeviceParametersTest : public QObject {
  Q_OBJECT

private slots:
  void registeredDeviceDescribesItselfAndItsType() {
    // Only EXAM_COUNTER is described here, with rates for its counters 0 and 1. The queries on
    // EXAM_GENERATE must still answer: a table for one device does not remove the other.
    ScriptedCard card("[[device]]\nname = \"EXAM_COUNTER\"\n"
                      "type = \"MV-CT24\"\ncounter_rates = [5, 7.5]\n");
    const InfoAnswer name = info("EXAM_GENERATE", MV_DEV_NAME);
    QCOMPARE(name.code, 0);
    QCOMPARE(name.text, std::string("EXAM_GENERATE"));
    QCOMPARE(name.flags, int(MV_INFO_FLAG_TEXT));
    QCOMPARE(info("EXAM_GENERATE", MV_DEV_TYPE).text, std::string("MV-MF01"));
    QCOMPARE(info("EXAM_GENERATE", MV_DEV_SIGNAL_KIND).text,
             std::string("sine"));
    QCOMPARE(info("EXAM_GENERATE", MV_DEV_SIGNAL_FREQUENCY).value, 50.0);
    // A port's index is added to the base number, so + 1 asks for the wiring of port 1, which here
    // is connected to port 0.
    QCOMPARE(info("EXAM_GENERATE", MV_DEV_DIO_WIRING + 1).text,
             std::string("port 0"));
    // A device's own name answers as the catalogue's names do: flags 1.
    const InfoAnswer ownName =
        info("EXAM_GENERATE", MV_INFO_NAME_OFFSET + MV_DEV_NAME);
    QCOMPARE(ownName.text, std::string("Zařízení: název"));
    QCOMPARE(ownName.flags, int(MV_INFO_FLAG_NUMBER));
    QCOMPARE(info("EXAM_GENERATE", MV_INFO_NAME_OFFSET + MV_CAT_MAKER).flags,
             int(MV_INFO_FLAG_NUMBER));
    // The type's numbers as Mv_Get_Info_DeviceType gives them.
    const InfoAnswer version = info("EXAM_GENERATE", 4);
    QCOMPARE(version.value, 1.07);
    QCOMPARE(version.text, std::string("1.07"));
    // The counter's index is added to the base in the same way. Counter 1 takes the second entry
    // of the list, 7.5; counter 2 lies past its two entries and answers 30.0.
    QCOMPARE(info("EXAM_COUNTER", MV_DEV_COUNTER_RATE + 1).value, 7.5);
    QCOMPARE(info("EXAM_COUNTER", MV_DEV_COUNTER_RATE + 2).value, 30.0);
    // What a device lacks: no value, no text, flags 0.
    const InfoAnswer none = info("EXAM_COUNTER", MV_DEV_SIGNAL_KIND);
    // Asking for something the device lacks is no error. Since the flags started at -1, the 0
    // below was written by the call.
    QCOMPARE(none.code, 0);
    QCOMPARE(none.flags, 0);
    QCOMPARE(none.text, std::string());
  }

  // One version: the number Mv_Driver_Version writes is the catalogue's.
  void driverVersionAgreesWithTheCatalogue() {
    ScriptedCard card;
    uint32_t version = 0;
    QCOMPARE(Mv_Driver_Version(&version), 0);
    QCOMPARE(version, uint32_t(MV_DRIVER_VERSION));
    for (const char *type : {"MV-MF01", "MV-CT24"}) {
      double value = 0;
      char text[MV_NAME_SIZE];
      int32_t flags = 0;
      QCOMPARE(Mv_Get_Info_DeviceType(type, 4, &value, text, &flags), 0);
      // The high part of the number is the major version and the low byte the minor one: 0x107
      // gives 1 and 7, hence "1.07". Without the two-digit padding it would read "1.7".
      QCOMPARE(QString::asprintf("%u.%02u", version >> 8, version & 0xFF),
               QString::fromUtf8(text));
      // The numeric form must agree too: 1 + 7 / 100.0 is 1.07. Dividing by 100 as an integer
      // would lose the minor version.
      QCOMPARE(value, (version >> 8) + (version & 0xFF) / 100.0);
    }
  }

  void badInformationRequestsGetTheirCodes() {
    ScriptedCard card;
    double value = 0;
    char text[MV_NAME_SIZE];
    int32_t flags = 0;
    QCOMPARE(info("NO_SUCH_DEVICE", 1).code, int(MV_ERR_UNKNOWN_DEVICE));
    // The device exists in this and the next check, so the code can only come from the number,
    // which lies below the numbering here and above it there.
    QCOMPARE(info("EXAM_GENERATE", 0).code, int(MV_ERR_INFO_NUMBER));
    QCOMPARE(info("EXAM_GENERATE", 20001).code, int(MV_ERR_INFO_NUMBER));
    // Only one pointer is null in each of these two calls, so the code can be put down to that
    // pointer.
    QCOMPARE(Mv_Get_Info_DeviceName(nullptr, 1, &value, text, &flags),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(
        Mv_Get_Info_DeviceName("EXAM_GENERATE", 1, &value, nullptr, &flags),
        int(MV_ERR_NULL_POINTER));
  }

  // Changes reach the simulated world at once and last until the device
  // closes.
  void runTimeParametersChangeTheSimulatedWorld() {
    ScriptedCard card;
    {
      // The inner block closes this device before the next one opens, which is what lets the later
      // checks show that the changes did not outlast it.
      AnalogDevice dev;
      const double offset = 3000;
      // A parameter that is a text is set with a null value, and one that is a number with a null
      // text: the side that does not apply may be left out.
      QCOMPARE(
          Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_KIND, nullptr, "constant"), 0);
      QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_OFFSET, &offset, nullptr),
               0);
      uint32_t code = 0;
      // A constant signal takes its level from the offset, so 3000.0 must be read as code 3000 on
      // an arbitrary channel.
      QCOMPARE(Mv_Get_SingleAcquisition(dev.h, 2, &code), 0);
      QCOMPARE(code, 3000u);
      QCOMPARE(parameter(dev.h, MV_DEV_SIGNAL_KIND).text,
               std::string("constant"));
      QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_DIO_WIRING + 1, nullptr,
                                 "constant 7"),
               0);
      QCOMPARE(Mv_Get_DI(dev.h, 1, &code), 0);
      QCOMPARE(code, 7u);
      // The type's own numbers are answered through the handle as well, though they cannot be
      // changed.
      QCOMPARE(parameter(dev.h, 4).text, std::string("1.07"));
    }
    AnalogDevice reopened;
    QCOMPARE(parameter(reopened.h, MV_DEV_SIGNAL_KIND).text,
             std::string("sine"));
    const InfoAnswer rateName =
        parameter(reopened.h, MV_INFO_NAME_OFFSET + MV_DEV_SIGNAL_FREQUENCY);
    QCOMPARE(rateName.text,
             std::string("AI: frekvence testovacího signálu [Hz]"));
    QCOMPARE(rateName.flags, int(MV_INFO_FLAG_NUMBER));
    QCOMPARE(parameter(reopened.h, MV_DEV_DIO_WIRING + 1).text,
             std::string("port 0"));

    int32_t counter = 0;
    QCOMPARE(Mv_Init_Driver(&counter, "EXAM_COUNTER"), 0);
    const double rate = 1000;
    // The rate is set before the counter starts, so the whole 500 ms run at it: 1000 pulses a
    // second for 0.5 s make the 500 expected below.
    QCOMPARE(
        Mv_Set_Parameters(counter, MV_DEV_COUNTER_RATE + 5, &rate, nullptr), 0);
    QCOMPARE(Mv_Start_Counter(counter, 5), 0);
    QCOMPARE(Mv_Save_StartStop_Counter(counter), 0);
    card.advanceMs(500);
    uint32_t value = 0;
    QCOMPARE(Mv_Get_Counter(counter, 5, &value, 0, 0), 0);
    QCOMPARE(value, 500u);
    QCOMPARE(Mv_Close_Driver(counter), 0);
  }

  void badParameterChangesGetTheirCodes_data() {
    // Each int() gives a constant the exact type of its column, which QTest demands of every value
    // streamed into a row.
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("the device's name")
        << int(MV_DEV_NAME) << 0.0 << "X" << int(MV_ERR_READ_ONLY);
    QTest::newRow("a parameter of the type")
        << 4 << 2.0 << "" << int(MV_ERR_READ_ONLY);
    QTest::newRow("a name") << MV_INFO_NAME_OFFSET + MV_DEV_NAME << 0.0 << "X"
                            << int(MV_ERR_READ_ONLY);
    QTest::newRow("a counter rate on the analog device")
        << int(MV_DEV_COUNTER_RATE) << 1.0 << ""
        << int(MV_ERR_DEVICE_PARAMETER);
    // 5999 is within the numbering but has no parameter behind it, while 0 in the next row is
    // outside the numbering; the two get different codes.
    QTest::newRow("a number nobody defines")
        << 5999 << 1.0 << "" << int(MV_ERR_DEVICE_PARAMETER);
    QTest::newRow("out of the numbering")
        << 0 << 1.0 << "" << int(MV_ERR_INFO_NUMBER);
    QTest::newRow("a recording cannot be chosen")
        << int(MV_DEV_SIGNAL_KIND) << 0.0 << "file"
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("an empty signal kind")
        << int(MV_DEV_SIGNAL_KIND) << 0.0 << "" << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("a kind in capitals")
        << int(MV_DEV_SIGNAL_KIND) << 0.0 << "Sine"
        << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("negative amplitude") << int(MV_DEV_SIGNAL_AMPLITUDE) << -1.0
                                        << "" << int(MV_ERR_INVALID_ARGUMENT);
    QTest::newRow("wiring to a missing port")
        << MV_DEV_DIO_WIRING + 1 << 0.0 << "port 9"
        << int(MV_ERR_INVALID_ARGUMENT);
  }
  void badParameterChangesGetTheirCodes() {
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(int, expected);
    ScriptedCard card;
    AnalogDevice dev;
    // Noise differs from the sine a fresh device has, so a refused change that put the signal back
    // to its default would be noticed.
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_KIND, nullptr, "noise"), 0);
    const std::string t = text.toStdString();
    // Both the value and the text are passed in every row, even the one the parameter ignores, so
    // no row can fail merely because of a null pointer.
    QCOMPARE(Mv_Set_Parameters(dev.h, number, &value, t.c_str()), expected);
    // A refused change leaves the signal as it was.
    QCOMPARE(parameter(dev.h, MV_DEV_SIGNAL_KIND).text, std::string("noise"));
    QCOMPARE(parameter(dev.h, MV_DEV_SIGNAL_AMPLITUDE).value, 1000.0);
  }

  void parameterNullsAndHandlesAreChecked() {
    ScriptedCard card;
    AnalogDevice dev;
    double value = 0;
    int32_t flags = 0;
    QCOMPARE(Mv_Get_Parameters(dev.h, 1, &value, nullptr, &flags),
             int(MV_ERR_NULL_POINTER));
    // The offset is a number, so a text does not stand in for the missing value. The next call is
    // the reverse: the kind is a text and needs one.
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_OFFSET, nullptr, "1"),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Set_Parameters(dev.h, MV_DEV_SIGNAL_KIND, &value, nullptr),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(parameter(dev.h + 100, 1).code, int(MV_ERR_INVALID_HANDLE));
  }

  void windowsNeedADisplay() {
    ScriptedCard card;
    ScopedEnvironment x11("DISPLAY", nullptr);
    // A variable that is set but empty must count as no display, just like one that is absent.
    ScopedEnvironment wayland("WAYLAND_DISPLAY", "");
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_NO_DISPLAY));
    AnalogDevice dev;
    QCOMPARE(Mv_Visual_Parameters(dev.h), int(MV_ERR_NO_DISPLAY));
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    QCOMPARE(Mv_Get_ErrorMessage(MV_ERR_NO_DISPLAY, caption, text), 0);
    QVERIFY(std::string(text).find("DISPLAY") != std::string::npos);
  }

  void windowsNeedTheirProgram() {
    ScriptedCard card;
    ScopedEnvironment x11("DISPLAY", ":99");
    ScopedEnvironment chosen("MORVIK_VEZ01_MANAGER",
                             "/nonexistent/simcardmanager");
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_NO_MANAGER));
    // A bare name is not searched for; it gets the same code as an absolute path to nothing. Each
    // further object sets the variable again, and they are destroyed in reverse order.
    ScopedEnvironment relative("MORVIK_VEZ01_MANAGER", "simcardmanager");
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_NO_MANAGER));
    // A chosen file that is there but cannot be started: 37, never a
    // fall-back to another program.
    QTemporaryDir dir;
    // The script would end with 0 if it ran, so the failure expected below can only come from its
    // missing execute permission.
    const QString plain = standIn(dir, 0);
    ::chmod(plain.toLocal8Bit().constData(), 0600);
    ScopedEnvironment notExecutable("MORVIK_VEZ01_MANAGER",
                                    plain.toLocal8Bit().constData());
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_MANAGER_FAILED));
    ScopedEnvironment folder("MORVIK_VEZ01_MANAGER", dir.path().toLocal8Bit());
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_MANAGER_FAILED));
  }

  void windowProgramIsStartedAndWaitedFor() {
    ScriptedCard card;
    QTemporaryDir dir;
    ScopedEnvironment x11("DISPLAY", ":99");
    ScopedEnvironment chosen("MORVIK_VEZ01_MANAGER",
                             standIn(dir, 0).toLocal8Bit().constData());
    AnalogDevice dev;
    QCOMPARE(Mv_Visual_Parameters(dev.h), 0);
    // The file can be read at once because the call returns only after the script has ended.
    std::ifstream args(dir.filePath("args").toStdString());
    std::string line;
    std::getline(args, line);
    QCOMPARE(line, std::string("--device=EXAM_GENERATE"));
    QCOMPARE(Mv_Visual_Administrate(), 0);
    // This rewrites the same script to end with 3, so a program that starts but fails is reported,
    // and not only one that cannot start.
    ScopedEnvironment failing("MORVIK_VEZ01_MANAGER",
                              standIn(dir, 3).toLocal8Bit().constData());
    QCOMPARE(Mv_Visual_Administrate(), int(MV_ERR_MANAGER_FAILED));
  }

  // A program that ignores SIGCHLD has its children reaped for it; the
  // window's status is still known: a failed one is no success.
  void windowStatusIsKnownWhenSigchldIsIgnored_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("flags");
    QTest::newRow("ended well, SIG_IGN") << 0 << 0 << 0;
    QTest::newRow("ended with 3, SIG_IGN")
        << 3 << int(MV_ERR_MANAGER_FAILED) << 0;
    QTest::newRow("ended with 3, SA_NOCLDWAIT")
        << 3 << int(MV_ERR_MANAGER_FAILED) << int(SA_NOCLDWAIT);
  }
  void windowStatusIsKnownWhenSigchldIsIgnored() {
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(int, flags);
    ScriptedCard card;
    QTemporaryDir dir;
    ScopedEnvironment x11("DISPLAY", ":99");
    ScopedEnvironment chosen("MORVIK_VEZ01_MANAGER",
                             standIn(dir, status).toLocal8Bit().constData());
    struct sigaction reaped {};
    // Ignoring the signal and setting SA_NOCLDWAIT are two separate ways to have children reaped
    // automatically. With the flag the handler stays at its default, so each row tries one way
    // alone. In both, a plain waitpid finds no child left and fails with ECHILD.
    reaped.sa_handler = flags ? SIG_DFL : SIG_IGN;
    reaped.sa_flags = flags;
    struct sigaction old {};
    QCOMPARE(::sigaction(SIGCHLD, &reaped, &old), 0);
    // The result is kept and the old handling restored before the check, because a failing
    // QCOMPARE returns at once and would leave the changed handling to the tests that follow.
    const int32_t got = Mv_Visual_Administrate();
    ::sigaction(SIGCHLD, &old, nullptr);
    QCOMPARE(got, code);
  }
};

// The guiless main creates no GUI application, so the tests themselves need no display.
QTEST_GUILESS_MAIN(DeviceParametersTest)
#include "tst_device_parameters.moc"
