// The simulated card's core: registry and handles, error texts, scripting
// (faults, overrides, journal) and configuration.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <set>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "ScriptedCard.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

using namespace mvsim;

namespace {

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before a following reset reads it. Existing content is replaced.
void writeFile(const QString &path, const std::string &text) {
  std::ofstream(path.toStdString()) << text;
}

// A file that cannot be opened gives an empty vector, not an error. The line ends are stripped,
// and a final line break adds no empty line.
std::vector<std::string> readLines(const QString &path) {
  std::ifstream in(path.toStdString());
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Values that would make a call do nothing, never match, or turn into
// NaN are refused when the file is loaded, naming the line.
void addSenselessValueRows() {
  // Code 0 would mean success, so a rule carrying it could not make a call fail. The limit in the
  // expected text comes from MV_ERR_LAST and so follows the enumeration when codes are added.
  QTest::newRow("fault code 0")
      << "[[fault]]\noperation = \"Mv_Init_Driver\"\ncode = 0\n"
      << QString("config:3: fault.code: must be one of the card's error "
                 "codes from 1 to %1: a fault rule makes the call fail")
             .arg(int(MV_ERR_LAST));
  // Out-value names are checked against the operation named in the same rule. The refusal points
  // at the line of "out", the third, and lists what the operation does have.
  QTest::newRow("override of no such out-value")
      << "[[override]]\noperation = \"Mv_Get_Counter\"\nout = \"nosuch\"\n"
         "value = 1\n"
      << "config:3: override.out: \"nosuch\" is not an out-value of "
         "Mv_Get_Counter (it has: outValue)";
  // "outValue" exists for Mv_Get_Counter, so the name alone is not enough: it must belong to the
  // rule's own operation. With nothing to list, the message ends in "(it has none)".
  QTest::newRow("override of an operation without out-values")
      << "[[override]]\noperation = \"Mv_Start_Counter\"\n"
         "out = \"outValue\"\nvalue = 1\n"
      << "config:3: override.out: \"outValue\" is not an out-value of "
         "Mv_Start_Counter (it has none)";
  QTest::newRow("override value NaN")
      << "[[override]]\noperation = \"*\"\nout = \"outValue\"\n"
         "value = nan\n"
      << "config:4: override.value: must be a finite number";
  // 1e-9 lies below the lower limit of 1e-6. The message repeats both limits, so changing either
  // one means changing this row and the next.
  QTest::newRow("speed too small")
      << "[card]\nspeed = 1e-9\n"
      << "config:2: card.speed: must be a number from 0.000001 to 1000000";
  QTest::newRow("speed infinite")
      << "[card]\nspeed = inf\n"
      << "config:2: card.speed: must be a number from 0.000001 to 1000000";
  QTest::newRow("name with a line break")
      << "[[device]]\nname = \"A\\nB\"\ntype = \"MV-CT24\"\n"
      << "config:2: device.name: must hold 1 to 255 bytes of UTF-8 without "
         "control characters";
  // The decoded name has a NUL between A and B. The check has to look at the full length of the
  // string, because a C string would end after "A" and pass as a valid name.
  QTest::newRow("name with NUL")
      << "[[device]]\nname = \"A\\u0000B\"\ntype = \"MV-CT24\"\n"
      << "config:2: device.name: must hold 1 to 255 bytes of UTF-8 without "
         "control characters";
  // 256 one-byte letters are one more than the limit of 255. The limit counts bytes of UTF-8, so a
  // name with accented letters reaches it with fewer characters.
  QTest::newRow("name of 256 bytes")
      << "[[device]]\nname = \"" + QString(256, 'N') +
             "\"\ntype = \"MV-CT24\"\n"
      << "config:2: device.name: must hold 1 to 255 bytes of UTF-8 without "
         "control characters";
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
  // string literals. They also declare this object before the card, so that the variable is still
  // set while the card is being destroyed.
  ScopedEnv(const char *name, const QString &value) : name_(name) {
    qputenv(name, value.toUtf8());
  }
  // The variable is removed, not put back: a value it had before the test is gone for the tests
  // that follow.
  ~ScopedEnv() { qunsetenv(name_); }

private:
  const char *name_;
};

} // namespace

// Qt Test calls the private slots in turn, and a slot ending in _data fills the table for the slot
// of the same name without the suffix. A failing QCOMPARE or QVERIFY returns from its function at
// once, so cleanup that must happen has to come before the check or sit in a destructor.
class SimcardCoreTest : public QObject {
  Q_OBJECT

private slots:
  // Both devices are held open together, which shows that opening one does not block the other and
  // that their handles can be told apart.
  void defaultRegistryOpensBothExampleDevices() {
    ScriptedCard card;
    int32_t generate = 0, counter = 0;
    QCOMPARE(Mv_Init_Driver(&generate, "EXAM_GENERATE"), 0);
    QCOMPARE(Mv_Init_Driver(&counter, "EXAM_COUNTER"), 0);
    QVERIFY(generate != counter);
    QCOMPARE(Mv_Close_Driver(generate), 0);
    QCOMPARE(Mv_Close_Driver(counter), 0);
  }

  void handlesFollowTheirLifeCycle() {
    ScriptedCard card;
    int32_t h = 0, second = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    // A device can be open once at a time. The second attempt gets the busy code and the first
    // handle goes on working, as the close after it shows.
    QCOMPARE(Mv_Init_Driver(&second, "EXAM_COUNTER"), int(MV_ERR_DEVICE_BUSY));
    QCOMPARE(Mv_Close_Driver(h), 0);
    QCOMPARE(Mv_Close_Driver(h), int(MV_ERR_INVALID_HANDLE));
    // A closed handle is refused by an ordinary operation too, not just by a second close.
    QCOMPARE(Mv_Save_Counter(h), int(MV_ERR_INVALID_HANDLE));
    QCOMPARE(Mv_Close_Driver(12345), int(MV_ERR_INVALID_HANDLE));
    // Reopening gives a new handle; the old one stays invalid.
    QCOMPARE(Mv_Init_Driver(&second, "EXAM_COUNTER"), 0);
    // If the number were reused, a stale handle kept by a program would silently act on the new
    // opening. The last check closes with the stale one and expects a refusal.
    QVERIFY(second != h);
    QCOMPARE(Mv_Close_Driver(h), int(MV_ERR_INVALID_HANDLE));
  }

  void nullPointersAreErrors() {
    ScriptedCard card;
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(nullptr, "EXAM_COUNTER"), int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Init_Driver(&h, nullptr), int(MV_ERR_NULL_POINTER));
    char caption[MV_ERROR_TEXT_SIZE];
    // The null pointer stands in the place of the caption, and the local buffer serves as the
    // text. One missing buffer is enough for the refusal even though the other is valid.
    QCOMPARE(Mv_Get_ErrorMessage(1, nullptr, caption),
             int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Driver_Version(nullptr), int(MV_ERR_NULL_POINTER));
  }

  void unknownNameFailsWithACzechMessage() {
    ScriptedCard card;
    // -7 is a marker: finding it unchanged after the failed call proves that the handle is written
    // only on success here.
    int32_t h = -7;
    const int32_t code = Mv_Init_Driver(&h, "NO_SUCH_DEVICE");
    QCOMPARE(code, int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(h, -7);
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    // Both buffers are filled with a non-zero byte first, so the NUL that memchr finds later must
    // have been written by the call and cannot be left over from the stack.
    std::memset(caption, 'x', sizeof caption);
    std::memset(text, 'x', sizeof text);
    QCOMPARE(Mv_Get_ErrorMessage(code, caption, text), 0);
    QVERIFY(std::memchr(caption, 0, sizeof caption));
    QVERIFY(std::memchr(text, 0, sizeof text));
    QCOMPARE(QString::fromUtf8(text),
             QStringLiteral("Zařízení s tímto názvem není zaregistrováno."));
    QCOMPARE(QString::fromUtf8(caption), QStringLiteral("Chyba zařízení"));
  }

  // A name is read no further than MV_NAME_SIZE bytes: a text without its
  // end within them, right before memory that cannot be read, is no
  // registered name, and no valid one for the scripting interface's name
  // questions either.
  void initDriverReadsAtMostTheNameSize() {
    ScriptedCard card;
    const long page = sysconf(_SC_PAGESIZE);
    // Two adjacent pages are mapped and the second is then made inaccessible. Any read across the
    // border ends the process, so an overrun cannot go unnoticed.
    void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(pages != MAP_FAILED);
    char *guard = static_cast<char *>(pages) + page;
    QCOMPARE(mprotect(guard, page, PROT_NONE), 0);
    // The name ends exactly at the border: its last byte is the last readable one, and reading a
    // single byte more than MV_NAME_SIZE would hit the protected page.
    char *name = guard - MV_NAME_SIZE;
    std::memset(name, 'A', MV_NAME_SIZE);
    int32_t h = -7;
    MvSimConfig *config = nullptr;
    // A null text is accepted and still yields a configuration object, which the test has to
    // release with mvSimConfigFree.
    QCOMPARE(mvSimConfigLoad(nullptr, nullptr, &config, nullptr, 0), 0);
    char error[64] = "x";
    QCOMPARE(Mv_Init_Driver(&h, name), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(mvSimIsValidDeviceName(name), 0);
    // Both the unterminated name here and the valid one further down give 0, so this result does
    // not say whether a name is valid. That question belongs to mvSimIsValidDeviceName, which
    // answers 0 and then 1.
    QCOMPARE(mvSimDeviceSettingsError(name, error, sizeof error), size_t(0));
    QCOMPARE(mvSimConfigDeviceError(config, name, error, sizeof error),
             size_t(0));
    // The longest name there can be, terminated: looked up as any other.
    name[MV_NAME_SIZE - 1] = '\0';
    // The name is now valid but not registered, so the code is the same as for the unterminated
    // one. The handle still holds its marker after both attempts.
    QCOMPARE(Mv_Init_Driver(&h, name), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(h, -7);
    QCOMPARE(mvSimIsValidDeviceName(name), 1);
    QCOMPARE(mvSimDeviceSettingsError(name, error, sizeof error), size_t(0));
    mvSimConfigFree(config);
    munmap(pages, 2 * page);
  }

  // Every code of the enumeration has exactly one caption and text, and the
  // table holds nothing else.
  void errorTableMatchesTheCodes() {
    const auto table = mvsim::errorCodes();
    std::set<int32_t> seen;
    for (const ErrorText &entry : table) {
      // Inserting into the set reports false when the code is already there, which is how a
      // duplicate entry is found.
      QVERIFY2(seen.insert(entry.code).second, "code listed twice");
      QVERIFY(std::strlen(entry.caption) > 0);
      QVERIFY(std::strlen(entry.text) > 0);
      // The comparison is strict because the terminating NUL needs a byte of the buffer as well.
      QVERIFY(std::strlen(entry.text) < MV_ERROR_TEXT_SIZE);
    }
    for (int32_t code = MV_OK; code <= MV_ERR_LAST; ++code)
      QVERIFY2(seen.count(code), qPrintable(QString::number(code)));
    // The loop has shown that the codes from MV_OK to MV_ERR_LAST are all present. With exactly
    // MV_ERR_LAST + 1 distinct codes there is no room for one outside that range.
    QCOMPARE(seen.size(), size_t(MV_ERR_LAST + 1));
  }

  // The README's table of error codes is the card's: each row's caption
  // and text as Mv_Get_ErrorMessage writes them, and its journal name as
  // the journal shows a call failing with that code.
  void readmeErrorTableIsTheCards() {
    ScriptedCard card;
    QFile readme(CARD_README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The groups are code, caption, text and journal name. The symbol in backticks must be there
    // but is not captured, so its spelling is not compared. The anchors work per line, and rows
    // with another number of columns do not match and are skipped.
    static const QRegularExpression row(
        R"(^\| (\d+) \| `MV_\w+` \| ([^|]+) \| ([^|]+) \| ([^|]+) \|$)",
        QRegularExpression::MultilineOption);
    std::set<int32_t> seen;
    for (const QRegularExpressionMatch &m : row.globalMatch(text)) {
      const int32_t code = m.captured(1).toInt();
      seen.insert(code);
      char caption[MV_ERROR_TEXT_SIZE];
      char message[MV_ERROR_TEXT_SIZE];
      QCOMPARE(Mv_Get_ErrorMessage(code, caption, message), 0);
      QCOMPARE(m.captured(2), QString::fromUtf8(caption));
      QCOMPARE(m.captured(3), QString::fromUtf8(message));
      // Rules and records of the previous row must go first. Otherwise an older fault rule could
      // answer the call, and the journal text could hold more than the one call examined below.
      mvSimClearScript();
      mvSimClearJournal();
      QCOMPARE(mvSimAddFault("Mv_Driver_Version", 1, code), 0);
      uint32_t version = 0;
      Mv_Driver_Version(&version);
      char line[512];
      mvSimJournalText("Mv_Driver_Version", line, sizeof line);
      const QString journal = QString::fromUtf8(line);
      // Splitting at the brackets takes out the name: in a line such as
      // "Mv_Init_Driver(deviceName=...) = 1 (unknown device)" the part after the second "(" is
      // "unknown device)", and cutting it at ")" leaves "unknown device". Code 0 has no such name,
      // so the README must show a dash there.
      const QString name = code == 0
                               ? QStringLiteral("—")
                               : journal.section('(', 2).section(')', 0, 0);
      QCOMPARE(m.captured(4), name);
    }
    // A missing row, or a pattern that matches nothing at all, shows up here as a count that is
    // too small. A row with a code unknown to the card fails earlier, in the loop.
    QCOMPARE(seen.size(), size_t(MV_ERR_LAST + 1));
  }

  // What the scripting interface's reset promises a test: a refused text
  // leaves the card without devices (24) until the next accepted reset, and
  // no handle is given out twice, across resets too.
  void refusedResetLeavesNoDeviceAndHandlesAreNotReused() {
    ScriptedCard card;
    int32_t before = 0;
    // This device is deliberately left open, so that the resets below meet a live handle.
    QCOMPARE(Mv_Init_Driver(&before, "EXAM_GENERATE"), 0);
    char error[256] = {};
    QCOMPARE(mvSimReset("[card]\nspeeed = 1\n", error, sizeof error),
             int(MV_ERR_CONFIG));
    QVERIFY(std::strlen(error) > 0);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), int(MV_ERR_CONFIG));
    int32_t types = 0;
    // Even a query that needs no handle reports the configuration error. The card does not fall
    // back to its built-in devices after a refused text.
    QCOMPARE(Mv_Get_Number_Of_Types(&types), int(MV_ERR_CONFIG));
    QCOMPARE(mvSimReset(nullptr, nullptr, 0), 0);
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_GENERATE"), 0);
    QVERIFY(h != before);
    // The first handle was never closed by the test, yet it is invalid now: the resets ended it,
    // and closing it cannot touch the new opening.
    QCOMPARE(Mv_Close_Driver(before), int(MV_ERR_INVALID_HANDLE));
    QCOMPARE(Mv_Close_Driver(h), 0);
  }

  void unknownCodeStillGetsTerminatedTexts() {
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    // The texts are filled in although the return code is not zero. A caller may therefore show
    // both buffers without looking at the result first.
    QCOMPARE(Mv_Get_ErrorMessage(-123456, caption, text),
             int(MV_ERR_UNKNOWN_CODE));
    QCOMPARE(QString::fromUtf8(caption), QStringLiteral("Neznámá chyba"));
    QVERIFY(std::strlen(text) > 0);
  }

  // Code 5 is only for a function the device's type lacks.
  void notSupportedOperationsSaySo() {
    ScriptedCard card;
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    // The handle is open and port 0, like channel 0 below, is valid on the analog device, which
    // leaves the type of the device as the reason for the refusal.
    QCOMPARE(Mv_Config_DIO(h, 0, MV_DIO_OUTPUT), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Set_AO(h, 0, 0), int(MV_ERR_NOT_SUPPORTED));
    QCOMPARE(Mv_Close_Driver(h), 0);
  }

  void exportsEveryOperationName() {
    // With RTLD_NOLOAD nothing is loaded: a handle comes back only if the library is already in
    // the process. The symbols are thus looked up in the copy the test really runs with.
    void *library = dlopen("libmorvik_vez01.so", RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library);
    int count = 0;
#define CHECK_EXPORTED(name)                                                   \
  QVERIFY2(dlsym(library, #name), #name);                                      \
  ++count;
    // The list macro expands the check once for each operation, with the name turned into a string
    // for dlsym. The number below is fixed on purpose: adding an operation to the list means
    // changing it too.
    MV_FOR_EACH_OPERATION(CHECK_EXPORTED)
#undef CHECK_EXPORTED
    QCOMPARE(count, 51);
    dlclose(library);
  }

  void faultRuleFromTheConfigurationFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("card.toml");
    writeFile(path, "[[fault]]\noperation = \"Mv_Init_Driver\"\ncall = 3\n"
                    "code = 19\n");
    ScopedEnv env("MORVIK_VEZ01_CONFIG", path);
    ScriptedCard card;
    // The reset comes after the card object is built, so the file's configuration is the last one
    // applied. An empty string means that it was accepted.
    QCOMPARE(QString::fromStdString(mvsim::resetFromEnvironment()), QString());
    for (int call = 1; call <= 4; ++call) {
      int32_t h = 0;
      const int32_t code = Mv_Init_Driver(&h, "EXAM_COUNTER");
      // The rule counts calls of its own operation. With the closes in between, the third
      // Mv_Init_Driver is the fifth call overall, and it alone fails; the fourth opening succeeds
      // again.
      QCOMPARE(code, call == 3 ? 19 : 0);
      if (code == 0)
        QCOMPARE(Mv_Close_Driver(h), 0);
    }
  }

  void faultRuleForAnyOperationCountsAllCalls() {
    ScriptedCard card;
    // With "*" the calls of different operations share one count: the version query is call 1 and
    // the opening is call 2, which fails. The rule covers a single call, so the third succeeds.
    card.fail("*", 2, MV_ERR_BUSY);
    uint32_t version = 0;
    QCOMPARE(Mv_Driver_Version(&version), 0);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), MV_ERR_BUSY);
    QCOMPARE(Mv_Driver_Version(&version), 0);
  }

  void overrideReplacesAnOutValue() {
    ScriptedCard card;
    card.override("Mv_Driver_Version", 2, "outVersion", 4242);
    uint32_t first = 0, second = 0;
    QCOMPARE(Mv_Driver_Version(&first), 0);
    QCOMPARE(Mv_Driver_Version(&second), 0);
    // The rule is for call 2, so the first call must still deliver the card's own value. The
    // journal then shows the replaced value, the same as the caller received.
    QVERIFY(first != 4242);
    QCOMPARE(second, 4242u);
    QCOMPARE(card.calls("Mv_Driver_Version").back().out("outVersion"),
             std::string("4242"));
  }

  void journalFileHoldsOneLinePerCall() {
    QTemporaryDir dir;
    const QString path = dir.filePath("journal.txt");
    ScopedEnv env("MORVIK_VEZ01_JOURNAL", path);
    ScriptedCard card;
    mvsim::resetFromEnvironment();
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    // The failed opening gets the address of the handle that is in use. Because a failure leaves
    // it unwritten, the close after it still ends the first opening.
    QCOMPARE(Mv_Init_Driver(&h, "NOPE"), int(MV_ERR_UNKNOWN_DEVICE));
    QCOMPARE(Mv_Close_Driver(h), 0);
    mvsim::reset(); // stops writing the file
    // Each reset starts a run with a header line.
    auto lines = readLines(path);
    QCOMPARE(lines[0].substr(0, 24), std::string("# morvik_vez01 journal: "));
    // The header lines are removed once the first has been checked, so the indexes 0 to 2 below
    // stand for the three calls in their order.
    std::erase_if(lines,
                  [](const std::string &line) { return line[0] == '#'; });
    QCOMPARE(lines.size(), size_t(3));
    // The search text stops after "outHandle=" because the number of the handle is not fixed; the
    // line's start is checked separately at the end.
    QVERIFY(lines[0].find("Mv_Init_Driver(deviceName=\"EXAM_COUNTER\") = 0 "
                          "outHandle=") != std::string::npos);
    QVERIFY(lines[1].find("Mv_Init_Driver(deviceName=\"NOPE\") = 1 "
                          "(unknown device)") != std::string::npos);
    QVERIFY(lines[2].find("Mv_Close_Driver(h=") != std::string::npos);
    QCOMPARE(lines[0].substr(0, 2), std::string("1 "));
  }

  void journalInMemoryRecordsArgumentsAndResults() {
    ScriptedCard card;
    int32_t h = 0;
    Mv_Init_Driver(&h, "EXAM_GENERATE");
    Mv_Close_Driver(h);
    const auto entries = card.journal();
    QCOMPARE(entries.size(), size_t(2));
    QCOMPARE(entries[0].operation, std::string("Mv_Init_Driver"));
    // Text arguments are recorded with their quotation marks, numbers without them, as the handle
    // below shows.
    QCOMPARE(entries[0].arg("deviceName"), std::string("\"EXAM_GENERATE\""));
    QCOMPARE(entries[0].out("outHandle"), std::to_string(h));
    QCOMPARE(entries[1].arg("h"), std::to_string(h));
    QCOMPARE(entries[1].result, 0);
  }

  void configurationErrorsNameFileLineAndKey() {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.toml");
    writeFile(path, "[card]\nspeed = 1.0\n\n[[device]]\nname = 5\n");
    ScopedEnv env("MORVIK_VEZ01_CONFIG", path);
    ScriptedCard card;
    const QString error = QString::fromStdString(mvsim::resetFromEnvironment());
    QVERIFY2(error.contains(path + ":5: device.name"), qPrintable(error));
    // The library refuses to open devices and explains why.
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), int(MV_ERR_CONFIG));
    char caption[MV_ERROR_TEXT_SIZE], text[MV_ERROR_TEXT_SIZE];
    // The text of this code is not fixed: after a refused file it carries the details, so a
    // program showing the error text also shows which file is wrong.
    Mv_Get_ErrorMessage(MV_ERR_CONFIG, caption, text);
    QVERIFY(QString::fromUtf8(text).contains(path));
  }

  // A misspelt key or operation name, or a value that makes no sense, is an
  // error, not silently ignored.
  void configurationRefusesUnknownNames_data() {
    QTest::addColumn<QString>("toml");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top-level key") << "[cards]\nspeed = 2.0\n"
                                   << "config:1: cards: unknown key";
    QTest::newRow("card key") << "[card]\nbuiltin_devies = 0\n"
                              << "config:2: card.builtin_devies: unknown key";
    QTest::newRow("device key")
        << "[[device]]\nname = \"X\"\ntype = \"MV-CT24\"\ncounter_rate = 5\n"
        << "config:4: device.counter_rate: unknown key";
    QTest::newRow("fault key")
        << "[[fault]]\noperation = \"Mv_Init_Driver\"\ncal = 3\n"
        << "config:3: fault.cal: unknown key";
    QTest::newRow("fault operation")
        << "[[fault]]\noperation = \"Mv_Init_Drivr\"\n"
        << "config:2: fault.operation: unknown operation \"Mv_Init_Drivr\"";
    QTest::newRow("override operation")
        << "[[override]]\noperation = \"Mv_Get_Countr\"\nout = \"outValue\"\n"
           "value = 1\n"
        << "config:2: override.operation: unknown operation \"Mv_Get_Countr\"";
    // These rows fill the same two columns and run through the same test function, which compares
    // the complete message and not just a part of it.
    addSenselessValueRows();
  }

  void configurationRefusesUnknownNames() {
    QFETCH(QString, toml);
    QFETCH(QString, expected);
    const QString error =
        QString::fromStdString(mvsim::reset(toml.toStdString()));
    // The card gets a good configuration back before the comparison, because a failing QCOMPARE
    // would return and leave it refusing devices for later tests.
    mvsim::reset();
    QCOMPARE(error, expected);
  }

  // The one name rule: what the library loads is what the administration
  // command may write.
  void deviceNameRule_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << QByteArray("LAB_COUNTER") << true;
    QTest::newRow("Czech") << QByteArray("Čítač_1 ž") << true;
    QTest::newRow("255 bytes") << QByteArray(255, 'x') << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("256 bytes") << QByteArray(256, 'x') << false;
    // The length is given explicitly, since the constructor would otherwise stop at the NUL and
    // test the plain name "A".
    QTest::newRow("NUL") << QByteArray("A\0B", 3) << false;
    QTest::newRow("newline") << QByteArray("A\nB") << false;
    QTest::newRow("tab") << QByteArray("A\tB") << false;
    QTest::newRow("DEL") << QByteArray("A\x7f") << false;
    // The bytes C2 85 are correct UTF-8 for U+0085, a control character. A check of single bytes
    // below 0x20 would let it through, so the decoded characters must be examined.
    QTest::newRow("C1 control") << QByteArray("A\xc2\x85") << false;
    QTest::newRow("broken UTF-8") << QByteArray("A\xc3") << false;
    // C0 AF would spell "/" in two bytes where one is enough, which UTF-8 forbids. The next row,
    // ED A0 80, encodes U+D800, a surrogate that is no character of its own.
    QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
    QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
  }
  void deviceNameRule() {
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    if (name.contains('\0')) {
      // A C text ends at its NUL: such a name reaches the card only through
      // a configuration file's escape.
      QVERIFY(!mvsim::reset("[[device]]\nname = \"A\\u0000B\"\n"
                            "type = \"MV-MF01\"\n")
                   .empty());
      return;
    }
    QCOMPARE(mvsim::isValidDeviceName(name.toStdString()), valid);
  }

  void configurationSyntaxErrorsNameTheLine() {
    const QString error =
        QString::fromStdString(mvsim::reset("[card]\nspeed = = 2\n"));
    // Just the beginning is compared: the place must be right, while the wording of a syntax error
    // is left open.
    QVERIFY2(error.startsWith("config:2"), qPrintable(error));
    mvsim::reset();
  }

  void configurationAddsDevicesAndChecksTheirType() {
    ScriptedCard card(
        "[[device]]\nname = \"MY_COUNTER\"\ntype = \"MV-CT24\"\n");
    QCOMPARE(QString::fromStdString(card.configError()), QString());
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "MY_COUNTER"), 0);
    QCOMPARE(Mv_Close_Driver(h), 0);
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0); // built-ins stay
    QCOMPARE(Mv_Close_Driver(h), 0);

    const QString error = QString::fromStdString(
        mvsim::reset("[[device]]\nname = \"X\"\ntype = \"NOPE\"\n"));
    QVERIFY2(error.contains("device.type"), qPrintable(error));
  }

  void configurationCanDropTheBuiltInDevices() {
    ScriptedCard card("[card]\nbuiltin_devices = 0\n");
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), int(MV_ERR_UNKNOWN_DEVICE));
    int32_t count = -1;
    // An empty registry is a normal state: the call succeeds and writes 0 over the -1. After a
    // refused configuration the queries fail instead.
    QCOMPARE(Mv_Get_Number_Of_Devices(&count), 0);
    QCOMPARE(count, 0);
  }

  void deviceNamesAreListed() {
    ScriptedCard card;
    int32_t count = 0;
    QCOMPARE(Mv_Get_Number_Of_Devices(&count), 0);
    QCOMPARE(count, 2);
    char name[MV_NAME_SIZE];
    QCOMPARE(Mv_Get_DeviceName(name, 0), 0);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("EXAM_GENERATE"));
    // Indexes run from 0 to the count minus one, so 2 is the first one refused with two devices.
    QCOMPARE(Mv_Get_DeviceName(name, 2), int(MV_ERR_INVALID_ARGUMENT));
  }

  // Threads opening, calling and closing at once get codes, never a crash.
  void concurrentCallsAreSafe() {
    ScriptedCard card;
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Threads 0 and 2 compete for one device, 1 and 3 for the other, so busy codes are to be
      // expected. The loop variable is captured by value because it changes while the threads run.
      threads.emplace_back([&, t] {
        const char *name = (t % 2) ? "EXAM_COUNTER" : "EXAM_GENERATE";
        for (int i = 0; i < 300; ++i) {
          int32_t h = 0;
          const int32_t code = Mv_Init_Driver(&h, name);
          // The threads note trouble in the atomic flag rather than with QVERIFY, which would
          // merely return from the lambda. The main thread checks it once all have been joined.
          if (code != 0 && code != MV_ERR_DEVICE_BUSY)
            bad = true;
          uint32_t version;
          char c[MV_ERROR_TEXT_SIZE], x[MV_ERROR_TEXT_SIZE];
          Mv_Driver_Version(&version);
          Mv_Get_ErrorMessage(code, c, x);
          if (code == 0 && Mv_Close_Driver(h) != 0)
            bad = true;
        }
      });
    }
    for (auto &thread : threads)
      thread.join();
    QVERIFY(!bad);
  }
};

QTEST_GUILESS_MAIN(SimcardCoreTest)
#include "tst_simcard_core.moc"
