// Every key of the card's schema, with valid, out-of-range, wrong-form and
// missing values, through the doors of the library: the configuration
// file, mvSimCheckValue, the scripting functions that take the same value,
// and the Python package (schema_door.py, in Debian's interpreter). Each
// door must reach the schema's verdict, for the schema's reason. The rules'
// out-values follow, then the symbol table and version.
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include "SchemaCases.h"
#include "morvik_vez01_sim.h"

using namespace schemacases;

namespace {

// Holds what one door says of one case. The message stays empty when the door returns only a code,
// as the scripting functions do, so only accepted can be compared for those.
struct Door {
  bool accepted = true;
  QString message;
};

QString cText(const char *text) { return QString::fromUtf8(text); }

// The file's verdict: the card refuses the text, or the device it names
// would not open with its settings.
Door fileDoor(const QString &text, const QDir &folder) {
  // Starts zeroed because the last step reads its verdict from this buffer: an empty text means
  // accepted.
  char error[1024] = {};
  const QByteArray file = folder.filePath("card.toml").toUtf8();
  // The text is handed over directly together with a path; fileDoor itself never writes card.toml
  // to disk.
  if (mvSimResetAsFile(text.toUtf8().constData(), file.constData(), error,
                       sizeof error) != MV_OK)
    return {false, cText(error)};
  // The return value is not used, the verdict is whether a text was left behind.
  // overrideRulesGetOneVerdict passes texts that define no D1 and relies on the buffer staying
  // empty for them.
  mvSimDeviceSettingsError("D1", error, sizeof error);
  return {error[0] == '\0', cText(error)};
}

// A null QString stands for a missing value and is passed as nullptr, which keeps it apart from an
// empty value. Only acceptance and the reason come back, so a caller that needs the exact verdict
// code has to call mvSimCheckValue itself.
Door checkDoor(const QString &key, const QString &value) {
  char reason[512] = {};
  const QByteArray text = value.toUtf8();
  const int32_t verdict = mvSimCheckValue(
      key.toUtf8().constData(), value.isNull() ? nullptr : text.constData(),
      reason, sizeof reason);
  return {verdict == MV_SIM_VALUE_ACCEPTED, cText(reason)};
}

// The scripting function that takes the key's value, where there is one:
// empty when none does.
std::optional<Door> scriptDoor(const QString &key, const QString &value) {
  bool isNumber = false;
  const double number = value.toDouble(&isNumber);
  // The words a configuration uses for non-finite numbers are mapped by hand, so that "-inf"
  // reaches the library as -HUGE_VAL. For a value that is no number at all the NaN is only a
  // filler, since numeric is then false.
  const double real =
      isNumber          ? number
      : value == "nan"  ? std::numeric_limits<double>::quiet_NaN()
      : value == "inf"  ? HUGE_VAL
      : value == "-inf" ? -HUGE_VAL
                        : std::numeric_limits<double>::quiet_NaN();
  const bool numeric = isNumber || value == "nan" || value.endsWith("inf");
  // A quoted value loses its quotes, so "Mv_Get_DI" in quotes becomes the bare name. A value
  // without quotes leaves text null, and the branches below use that to tell strings from other
  // forms.
  const QString text =
      value.startsWith('"') ? value.mid(1, value.size() - 2) : QString();
  if (key == "card.speed" && numeric) {
    // The code of the tried speed is kept first, then the second call sets the speed back to 1 so
    // that the tried one does not stay in force.
    const int32_t code = mvSimUseRealClock(real);
    mvSimUseRealClock(1);
    return Door{code == MV_OK, {}};
  }
  if (key == "override.value" && numeric)
    return Door{mvSimAddOverrideReal("Mv_Get_DI", 0, "outValue", real) == MV_OK,
                {}};
  if (key == "override.out" && !text.isNull())
    return Door{
        // The value is fixed at 1, so that within this branch only the out-value's name varies.
        mvSimAddOverride("Mv_Get_DI", 0, text.toUtf8().constData(), 1) == MV_OK,
        {}};
  // 0 stands for the simulated fault here; the file refuses it.
  if (key == "fault.code" && isNumber && number != 0 &&
      number == std::trunc(number) && number >= INT32_MIN &&
      number <= INT32_MAX)
    return Door{mvSimAddFault("Mv_Get_DI", 0, int32_t(number)) == MV_OK, {}};
  // Both keys hold the name of an operation, so mvSimAddFault judges it for either of them. The
  // code 0 keeps the name the only thing that varies.
  if ((key == "fault.operation" || key == "override.operation") &&
      !text.isNull())
    return Door{mvSimAddFault(text.toUtf8().constData(), 0, 0) == MV_OK, {}};
  // Also reached when the value cannot be passed in the function's parameter type: for fault.code,
  // 1.5 fails the trunc test and 2147483648 is above INT32_MAX. The caller then skips this door
  // for the case.
  return std::nullopt;
}

#ifdef PYTHON_DOOR
// Every case through the Python package in one run of the interpreter: its
// answers by the case's row.
QHash<QString, QJsonObject> pythonAnswers(const QDir &folder) {
  // Any failure on the way returns an empty hash instead of reporting it here; initTestCase
  // notices it by comparing the number of answers with the number of cases.
  QJsonArray list;
  // A missing value is written as JSON null, not as an empty string, to keep the difference that
  // checkDoor makes with nullptr.
  for (const Case &c : cases(folder))
    list.append(QJsonObject{
        {"row", c.row},
        {"key", c.key},
        {"value", c.value.isNull() ? QJsonValue() : QJsonValue(c.value)},
        {"file", fileText(c.key, c.value)},
        {"path", folder.filePath("card.toml")}});
  QFile input(folder.filePath("cases.json"));
  if (!input.open(QIODevice::WriteOnly))
    return {};
  input.write(QJsonDocument(list).toJson());
  // Closing flushes the cases to disk before the interpreter is started to read them.
  input.close();
  QProcess python;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("PYTHONPATH", PYTHON_PACKAGE);
  // Keeps the interpreter from leaving __pycache__ folders beside the package it imports.
  environment.insert("PYTHONDONTWRITEBYTECODE", "1");
  environment.insert("MORVIK_VEZ01_LIBRARY", MORVIK_VEZ01_LIBRARY);
  environment.insert("MORVIK_VEZ01_JOURNAL", "");
  python.setProcessEnvironment(environment);
  // Passes Python's standard error through to the test's own, so a traceback shows up in the test
  // output although only an empty hash is returned.
  python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  python.start("/usr/bin/python3", {PYTHON_DOOR, input.fileName(),
                                    folder.filePath("answers.json")});
  // False as well when the interpreter could not be started, or when it is still running after two
  // minutes.
  if (!python.waitForFinished(120000) || python.exitCode() != 0)
    return {};
  QFile output(folder.filePath("answers.json"));
  if (!output.open(QIODevice::ReadOnly))
    return {};
  QHash<QString, QJsonObject> answers;
  // Text that is not valid JSON gives an empty object here, and so ends as an empty hash like the
  // other failures.
  const QJsonObject all = QJsonDocument::fromJson(output.readAll()).object();
  for (auto it = all.begin(); it != all.end(); ++it)
    answers.insert(it.key(), it.value().toObject());
  return answers;
}
#endif

} // namespace

// Runs the shared case table through the doors and compares their answers, then tests rules,
// catalogue, checking and version one by one. The card is global to the process, so the tests
// depend on cleanup to start from the default configuration.
class SchemaDoorsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  // Filled once in initTestCase and looked up by the current data tag, so a case's row must serve
  // unchanged both as the tag and as the key in Python's answers. Stays empty when PYTHON_DOOR is
  // not defined.
  QHash<QString, QJsonObject> python_;

private slots:
  // Writes signal.txt before anything else, so that it is there when the Python run and the data
  // rows go through the cases.
  void initTestCase() {
    QFile signal(dir_.filePath("signal.txt"));
    QVERIFY(signal.open(QIODevice::WriteOnly));
    signal.write("1\n2\n");
    signal.close();
#ifdef PYTHON_DOOR
    python_ = pythonAnswers(QDir(dir_.path()));
    // Besides a failed run this catches two cases with the same row: they would share one key in
    // the hash and leave it smaller than the list.
    QCOMPARE(python_.size(), cases(QDir(dir_.path())).size());
#endif
  }

  // Runs after every data row too, so faults and overrides added through scriptDoor do not reach
  // the next row.
  void cleanup() { mvSimReset(nullptr, nullptr, 0); }

  void everyKeyGetsOneVerdictAtEveryDoor_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("verdict");
    for (const Case &c : cases(QDir(dir_.path())))
      QTest::newRow(c.row.toUtf8().constData())
          << c.key << c.value << c.accepted << int(c.verdict);
  }

  // The schema's own check sets the reference: its verdict must match the table, and its reason is
  // what the file and Python are then measured against.
  void everyKeyGetsOneVerdictAtEveryDoor() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(int, verdict);
    const QDir folder(dir_.path());
    const QString text = fileText(key, value);

    char reason[512] = {};
    const QByteArray valueBytes = value.toUtf8();
    QCOMPARE(mvSimCheckValue(key.toUtf8().constData(),
                             value.isNull() ? nullptr : valueBytes.constData(),
                             reason, sizeof reason),
             verdict);
    // Asked a second time through checkDoor for the reason text; the call above was needed for the
    // exact verdict, which Door reduces to accepted or not.
    const Door check = checkDoor(key, value);

    const Door file = fileDoor(text, folder);
    QVERIFY2(file.accepted == accepted,
             qPrintable(text + " -> " +
                        (file.message.isEmpty() ? QString("accepted")
                                                : file.message)));
    // The file names the key and gives the schema's reason; a table's
    // reason may say more of how the table is written.
    const MvSimKey schemaKey = keyOf(key);
    if (!accepted && schemaKey.form != MV_SIM_FORM_TABLE) {
      // Dropping the last part of the key leaves the table's name: "card.speed" gives "card" and
      // "device.input.loop" gives "device.input".
      QVERIFY2(file.message.contains(key.section('.', 0, -2)),
               qPrintable(file.message));
      // Only the end of the message is compared, because the file puts its own location in front
      // of the reason. For override.out the table's name above is the only check on the text.
      if (key != "override.out")
        QVERIFY2(file.message.endsWith(": " + check.message),
                 qPrintable(file.message + " / " + check.message));
    }
    if (const std::optional<Door> script = scriptDoor(key, value))
      QVERIFY2(script->accepted == accepted, qPrintable(key + "=" + value));

#ifdef PYTHON_DOOR
    // The Python package: the same verdicts for the same reasons.
    const QJsonObject python = python_.value(QTest::currentDataTag());
    // A row without an answer yields an empty object, whose default values could otherwise pass
    // for real ones.
    QVERIFY(!python.isEmpty());
    QCOMPARE(python["verdict"].toInt(), verdict);
    QCOMPARE(python["reason"].toString(), check.message);
    // The whole message is compared, not just its end, which is why pythonAnswers sends the same
    // text and path that fileDoor uses.
    QCOMPARE(python["config"].toString(), file.message);
    // Null plays the part of nullopt in scriptDoor: there is no scripting verdict to compare.
    if (!python["script"].isNull())
      QVERIFY2(python["script"].toBool() == accepted,
               qPrintable(key + "=" + value));
#endif
  }

  void unknownKeysAreRefusedAtEveryDoor_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("card") << "card.sped";
    QTest::newRow("device") << "device.counter_rate";
    QTest::newRow("input") << "device.input.lop";
    QTest::newRow("fault") << "fault.cal";
  }

  void unknownKeysAreRefusedAtEveryDoor() {
    QFETCH(QString, key);
    // Also exercises the call without a reason buffer, as nullptr with size 0.
    QCOMPARE(mvSimCheckValue(key.toUtf8().constData(), "1", nullptr, 0),
             MV_SIM_VALUE_UNKNOWN_KEY);
    const Door file = fileDoor(fileText(key, "1"), QDir(dir_.path()));
    QVERIFY(!file.accepted);
    QVERIFY2(file.message.contains("unknown key"), qPrintable(file.message));
  }

  // An override's out-value is one its operation has, whichever way the
  // rule comes in; the file's accepted rule also fires.
  void overrideRulesGetOneVerdict_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Mv_Get_DI outValue") << "Mv_Get_DI"
                                        << "outValue"
                                        << "7" << true;
    QTest::newRow("Mv_Get_Parameters outValue") << "Mv_Get_Parameters"
                                                << "outValue"
                                                << "7" << true;
    QTest::newRow("Mv_Get_Parameters outFlags") << "Mv_Get_Parameters"
                                                << "outFlags"
                                                << "7" << true;
    QTest::newRow("Mv_Get_Info_DeviceName outValue") << "Mv_Get_Info_DeviceName"
                                                     << "outValue"
                                                     << "7" << true;
    QTest::newRow("Mv_Get_Info_DeviceName outFlags") << "Mv_Get_Info_DeviceName"
                                                     << "outFlags"
                                                     << "7" << true;
    // From here on the rows are refused: first for an out-value the operation does not have, then,
    // with a valid pair of names, for a value that is not finite.
    QTest::newRow("Mv_Wait_For_IRQ status") << "Mv_Wait_For_IRQ"
                                            << "status"
                                            << "7" << false;
    QTest::newRow("Mv_Wait_For_IRQ flag") << "Mv_Wait_For_IRQ"
                                          << "flag"
                                          << "7" << false;
    QTest::newRow("Mv_Start_Counter outValue") << "Mv_Start_Counter"
                                               << "outValue"
                                               << "7" << false;
    QTest::newRow("nan") << "Mv_Get_DI"
                         << "outValue"
                         << "nan" << false;
    QTest::newRow("inf") << "Mv_Get_DI"
                         << "outValue"
                         << "inf" << false;
    QTest::newRow("-inf") << "Mv_Get_DI"
                          << "outValue"
                          << "-inf" << false;
  }

  void overrideRulesGetOneVerdict() {
    QFETCH(QString, operation);
    QFETCH(QString, out);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    const QString text = "[[override]]\noperation = \"" + operation +
                         "\"\nout = \"" + out + "\"\nvalue = " + value + "\n";
    const Door file = fileDoor(text, QDir(dir_.path()));
    QVERIFY2(file.accepted == accepted, qPrintable(file.message));
    // Drops the rule that the file door has just loaded, so the calls below are judged on a card
    // without it.
    mvSimReset(nullptr, nullptr, 0);
    const double number = value == "nan"    ? std::nan("")
                          : value == "inf"  ? HUGE_VAL
                          : value == "-inf" ? -HUGE_VAL
                                            : value.toDouble();
    const QByteArray op = operation.toUtf8(), name = out.toUtf8();
    QCOMPARE(mvSimAddOverrideReal(op, 0, name, number) == MV_OK, accepted);
    // The remaining checks do not depend on the value. In the "nan" row outValue is a proper name
    // for Mv_Get_DI, so they would succeed while accepted is false.
    if (!std::isfinite(number))
      return;
    QCOMPARE(mvSimAddOverride(op, 0, name, 7) == MV_OK, accepted);
    char names[128] = {};
    mvSimOutValues(op, names, sizeof names);
    // Splitting the list at spaces compares whole names, so part of a longer name does not count
    // as a match.
    QCOMPARE(QString(names).split(' ').contains(out), accepted);
  }

  // Acceptance alone does not show that a rule works, so this one reads the input and expects the
  // 77 from the file. The text defines no device, yet EXAM_GENERATE opens.
  void aFileOverrideOfTheNewOperationsFires() {
    char error[512] = {};
    QCOMPARE(mvSimReset("[[override]]\noperation = \"Mv_Get_DI\"\n"
                        "out = \"outValue\"\nvalue = 77\n",
                        error, sizeof error),
             MV_OK);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), MV_OK);
    QCOMPARE(Mv_Config_DIO(h, 0, 0), MV_OK);
    uint32_t value = 0;
    QCOMPARE(Mv_Get_DI(h, 0, &value), MV_OK);
    QCOMPARE(value, 77u);
    Mv_Close_Driver(h);
  }

  // A type whose catalogue gives an impossible set of digital ports is
  // refused when the configuration is loaded, naming the type's line, at
  // the reset and at the check alike; no device of it opens later.
  void anImpossiblePortCatalogueIsRefusedAtLoad() {
    const char *text = "[[type]]\nname = \"BAD\"\nparameter = [\n"
                       "  { number = 1001, name = \"DIO\", value = 99 },\n]\n"
                       "[[device]]\nname = \"B\"\ntype = \"BAD\"\n";
    char error[512] = {};
    QCOMPARE(mvSimReset(text, error, sizeof error), MV_ERR_CONFIG);
    QVERIFY2(QString(error).startsWith("config:1: type: parameters 1001 and "
                                       "1002 must give"),
             error);
    QCOMPARE(mvSimCheckConfig(text, nullptr, error, sizeof error),
             MV_ERR_CONFIG);
    QVERIFY2(QString(error).startsWith("config:1: type:"), error);
  }

  // Checking a text never closes a device: the card goes on with its own
  // configuration.
  void checkingATextLeavesOpenDevicesOpen() {
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), MV_OK);
    MvSimConfig *config = nullptr;
    QCOMPARE(mvSimConfigLoad("[[device]]\nname = \"X\"\ntype = \"MV-MF01\"\n",
                             "", &config, nullptr, 0),
             MV_OK);
    MvSimDeviceEntry entry{};
    // X is the only device in the text, yet it is expected at index 2; index 3 is already out of
    // range, so X is the last entry.
    QCOMPARE(mvSimConfigDevice(config, 2, &entry), MV_OK);
    QCOMPARE(QString(entry.name), QString("X"));
    QCOMPARE(mvSimConfigDevice(config, 3, &entry), MV_ERR_TYPE_INDEX);
    // The caller releases the loaded configuration, here after the last use of entry.
    mvSimConfigFree(config);
    // A text that is refused, here for speed 0, must leave the open device alone just as the
    // accepted one did.
    QCOMPARE(mvSimCheckConfig("[card]\nspeed = 0\n", "", nullptr, 0),
             MV_ERR_CONFIG);
    QCOMPARE(mvSimOpenDevices(), 1);
    uint32_t version = 0;
    QCOMPARE(Mv_Driver_Version(&version), MV_OK);
    // An open count of 1 could still hide a dead handle, so the device opened at the start is used
    // and closed once more.
    QCOMPARE(Mv_Set_AO(h, 0, 100), MV_OK);
    QCOMPARE(Mv_Close_Driver(h), MV_OK);
  }

  // Compares the number reported by the library at run time with the one compiled in from the
  // header, so a header and library that do not belong together are noticed.
  void theVersionIsTheHeaders() {
    QCOMPARE(mvSimVersion(), MV_SIM_API_VERSION);
  }
};

QTEST_GUILESS_MAIN(SchemaDoorsTest)
#include "tst_schema_doors.moc"
