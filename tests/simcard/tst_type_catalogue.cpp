// The simulated card's device-type catalogue: the built-in types, the
// numbering of the information queries, their error codes, 256-byte texts
// and the checks of the configuration's parameter tables.
#include <QTest>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "ScriptedCard.h"
#include "morvik_vez01.h"
#include "morvik_vez01_sim.h"

using namespace mvsim;

namespace {

// Everything one information query delivers.
struct Answer {
  // The -1 defaults are values a successful query does not give for the code or the flags, so an
  // output the call leaves alone shows up in the comparisons.
  int32_t code = -1;
  double value = -1;
  std::string text;
  int32_t flags = -1;
  bool terminated = false; // a NUL inside the 256 bytes
};

// A 256-byte buffer followed by a guard byte the card must never touch.
struct GuardedBuffer {
  char bytes[MV_NAME_SIZE + 1];
  // The fill arms the guard byte and also leaves no NUL in the buffer, so terminated() is true
  // only once something has written one.
  GuardedBuffer() { std::memset(bytes, '#', sizeof bytes); }
  bool guardIntact() const { return bytes[MV_NAME_SIZE] == '#'; }
  std::string text() const {
    // The length is bounded because a 256-byte text has no NUL. A plain C-string conversion would
    // run on into the guard byte and beyond.
    return std::string(bytes, strnlen(bytes, MV_NAME_SIZE));
  }
  bool terminated() const {
    return std::memchr(bytes, '\0', MV_NAME_SIZE) != nullptr;
  }
};

// Runs one query into a fresh guarded buffer and collects what came back. The return code is
// handed on unchecked, because several tests expect an error.
Answer query(const char *type, int32_t number) {
  Answer answer;
  GuardedBuffer buffer;
  answer.code = Mv_Get_Info_DeviceType(type, number, &answer.value,
                                       buffer.bytes, &answer.flags);
  // QVERIFY and QCOMPARE leave the function with a plain return, which does not fit a function
  // that returns an Answer, so a damaged guard ends the whole test program instead.
  if (!buffer.guardIntact())
    qFatal("the card wrote past the 256-byte buffer");
  answer.text = buffer.text();
  answer.terminated = buffer.terminated();
  return answer;
}

// The text is returned whatever the result was. If a failing call wrote nothing, it is 256 '#'
// characters, which match no expected name. Pass code to see the result; without it the result is
// dropped.
std::string typeName(int32_t index, int32_t *code = nullptr) {
  GuardedBuffer buffer;
  const int32_t result = Mv_Get_DeviceType(buffer.bytes, index);
  if (code)
    *code = result;
  return buffer.text();
}

// A configuration with only the given types (and no devices that would need
// the built-in ones).
std::string ownTypes(const std::string &types) {
  // Keys belong to the table header above them, so the two switches must stand before the types.
  // An empty argument gives a card with no types at all.
  return "[card]\nbuiltin_types = 0\nbuiltin_devices = 0\n\n" + types;
}

// Four numbers for the four ways to fill an entry. The reported flags follow from the keys: a
// value gives 1 and a text adds 2, so number 2 reports 3. Number 3 states its own 4, and number 4
// has a name but counts as undefined.
const std::string kSmallType = R"(
[[type]]
name = "T1"

[[type.parameter]]
number = 1
name = "Počet kanálů"
value = 16

[[type.parameter]]
number = 2
name = "Rozsah"
value = -2.5
text = "±2,5 V"

[[type.parameter]]
number = 3
name = "Jen příznak"
flags = 4

[[type.name_only]]
number = 4
name = "Jen jméno"
)";

} // namespace

// The card functions take no card argument, so a test constructs its ScriptedCard before the first
// call and keeps it in scope while it asks. QtTest runs a slot once per row of the slot with the
// same name plus _data.
class TypeCatalogueTest : public QObject {
  Q_OBJECT

private slots:
  // Walks the whole range of value numbers for both types and asks for each number's name
  // alongside, at the same number plus MV_INFO_NAME_OFFSET.
  void builtInCatalogueDescribesTheDefaultTypes() {
    ScriptedCard card;
    int32_t count = -1;
    QCOMPARE(Mv_Get_Number_Of_Types(&count), 0);
    QCOMPARE(count, 2);
    QCOMPARE(typeName(0), std::string("MV-MF01"));
    QCOMPARE(typeName(1), std::string("MV-CT24"));
    for (const char *type : {"MV-MF01", "MV-CT24"}) {
      // Holds the hundreds that contain a defined parameter, counted from zero: 1 to 100 is group
      // 0 and 301 to 400 is group 3.
      std::set<int32_t> groups;
      int32_t numeric = 0, textual = 0, nameOnly = 0;
      for (int32_t n = MV_INFO_FIRST; n <= MV_INFO_LAST; ++n) {
        const Answer value = query(type, n);
        const Answer name = query(type, n + MV_INFO_NAME_OFFSET);
        // An undefined number is not an error. Its code is 0 like that of a defined one, and only
        // flags of 0 tell the two apart.
        QCOMPARE(value.code, 0);
        QCOMPARE(name.code, 0);
        if (value.flags == 0) {
          // The comparison adds 1 or 0. A number without a value can still have a name, and those
          // are counted apart from the defined ones.
          nameOnly += name.flags != 0;
          continue;
        }
        // Every defined parameter has a name, and the first number of its
        // group is defined too, so that a program probing group by group
        // finds it.
        QVERIFY2(name.flags != 0 && !name.text.empty(),
                 qPrintable(QString::number(n)));
        // Integer division finds the first number of the group: 104 gives 103 / 100 = 1 and so
        // 101. Subtracting 1 first keeps 400 with 301, since 399 / 100 is 3.
        QVERIFY2(query(type, (n - 1) / 100 * 100 + 1).flags != 0,
                 qPrintable(QString::number(n)));
        groups.insert((n - 1) / 100);
        // A parameter with both a value and a text counts in both sums, so numeric and textual may
        // overlap.
        numeric += (value.flags & MV_INFO_FLAG_NUMBER) != 0;
        textual += (value.flags & MV_INFO_FLAG_TEXT) != 0;
      }
      // These are lower bounds, not exact counts, so a built-in type can gain parameters without a
      // change here.
      QVERIFY2(groups.size() >= 3, type);
      QVERIFY(numeric >= 5);
      QVERIFY(textual >= 3);
      QVERIFY(nameOnly >= 5);
    }
    // A few values the other programs rely on.
    QCOMPARE(query("MV-CT24", 301).value, 24.0);
    QCOMPARE(query("MV-MF01", 104).value, 4095.0);
  }

  void queriesAnswerByNumber() {
    ScriptedCard card(ownTypes(kSmallType));
    // Checked first, because a rejected configuration makes the queries answer with the
    // configuration error and would hide the real cause behind a failing table row.
    QCOMPARE(QString::fromStdString(card.configError()), QString());
    struct Expected {
      int32_t number;
      double value;
      std::string text;
      int32_t flags;
    };
    // The rows up to 10000 ask for values, those above for names. A name query reports flags 1 for
    // a named number whatever the parameter's own flags are: number 3 reports 4, but 10003 reports
    // 1. Number 4 is undefined, yet 10004 delivers its name.
    const Expected table[] = {
        {1, 16, "", 1},
        {2, -2.5, "±2,5 V", 3},
        {3, 0, "", 4},
        {4, 0, "", 0},     // named only: not defined
        {5, 0, "", 0},     // neither defined nor named
        {10000, 0, "", 0}, // the last value number
        {10001, 0, "Počet kanálů", 1},
        {10003, 0, "Jen příznak", 1},
        {10004, 0, "Jen jméno", 1},
        {10005, 0, "", 0},
        {20000, 0, "", 0}, // the last name number
    };
    for (const Expected &e : table) {
      const Answer a = query("T1", e.number);
      const QByteArray where = QByteArray::number(e.number);
      QVERIFY2(a.code == 0, where);
      // Exact comparison of doubles works here because 16, -2.5 and 0 have exact binary forms. A
      // new row with a value such as 0.1 relies on both sides being parsed to the same double.
      QVERIFY2(a.value == e.value, where);
      QVERIFY2(a.text == e.text && a.terminated, where);
      QVERIFY2(a.flags == e.flags, where);
    }
    // The last journal entry belongs to the last table row, so the expected number changes if a
    // row is added after 20000. The journal keeps arguments as text, with strings in quotes.
    const JournalEntry last = card.calls("Mv_Get_Info_DeviceType").back();
    QCOMPARE(last.arg("typeName"), std::string("\"T1\""));
    QCOMPARE(last.arg("number"), std::string("20000"));
    QCOMPARE(last.out("outFlags"), std::string("0"));
  }

  // A row has just one thing wrong with it, so the expected code does not depend on the order in
  // which the card checks its arguments. An empty nullArgument means that all four pointers are
  // real.
  void badArgumentsGetErrorCodes_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("nullArgument");
    QTest::addColumn<int>("code");
    // Valid numbers run from 1 to 20000, so 0 and 20001 are the nearest refused ones on either
    // side.
    QTest::newRow("number 0") << QByteArray("MV-MF01") << 0 << "" << 22;
    QTest::newRow("negative") << QByteArray("MV-MF01") << -1 << "" << 22;
    QTest::newRow("20001") << QByteArray("MV-MF01") << 20001 << "" << 22;
    QTest::newRow("largest") << QByteArray("MV-MF01") << INT_MAX << "" << 22;
    QTest::newRow("unknown type") << QByteArray("MV-XX99") << 1 << "" << 21;
    QTest::newRow("empty type") << QByteArray("") << 1 << "" << 21;
    QTest::newRow("type differs in case")
        << QByteArray("mv-mf01") << 1 << "" << 21;
    // The argument's name serves both as the row's name and as the value that tells the test which
    // pointer to replace by null.
    for (const char *argument : {"typeName", "outValue", "text", "outFlags"})
      QTest::newRow(argument) << QByteArray("MV-MF01") << 1 << argument << 3;
  }

  void badArgumentsGetErrorCodes() {
    QFETCH(QByteArray, type);
    QFETCH(int, number);
    QFETCH(QString, nullArgument);
    QFETCH(int, code);
    ScriptedCard card;
    // The start values are ones that no successful query for this type and number is expected to
    // give by chance, so the checks after the call reveal a write.
    double value = 7;
    char text[MV_NAME_SIZE] = "untouched";
    int32_t flags = 7;
    const int32_t result = Mv_Get_Info_DeviceType(
        nullArgument == "typeName" ? nullptr : type.constData(), number,
        nullArgument == "outValue" ? nullptr : &value,
        nullArgument == "text" ? nullptr : text,
        nullArgument == "outFlags" ? nullptr : &flags);
    QCOMPARE(result, code);
    // A refused query leaves the caller's variables alone.
    QCOMPARE(value, 7.0);
    QCOMPARE(QByteArray(text), QByteArray("untouched"));
    QCOMPARE(flags, 7);
  }

  void typeIndexAndCountErrors() {
    ScriptedCard card;
    // The default card has two types, at indexes 0 and 1, so 2 is the first index past the end.
    for (int32_t index : {-1, 2, INT_MIN, INT_MAX}) {
      int32_t code = 0;
      typeName(index, &code);
      QCOMPARE(code, int(MV_ERR_TYPE_INDEX));
    }
    // Index 0 is valid, which leaves the null pointer as the only reason to refuse.
    QCOMPARE(Mv_Get_DeviceType(nullptr, 0), int(MV_ERR_NULL_POINTER));
    QCOMPARE(Mv_Get_Number_Of_Types(nullptr), int(MV_ERR_NULL_POINTER));
  }

  void rejectedConfigurationAnswersCode24() {
    // The number 5 stands where parameter tables are expected, which makes the whole configuration
    // invalid.
    ScriptedCard card("[[type]]\nname = \"T\"\nparameter = 5\n");
    QVERIFY(!card.configError().empty());
    int32_t count = -1;
    QCOMPARE(Mv_Get_Number_Of_Types(&count), int(MV_ERR_CONFIG));
    // The count keeps its start value, so a caller that ignores the code does not see a plausible
    // number of types.
    QCOMPARE(count, -1);
    int32_t code = 0;
    typeName(0, &code);
    QCOMPARE(code, int(MV_ERR_CONFIG));
    // This type is built in and would answer 0 on a default card. One bad entry therefore takes
    // the built-in types away too, and the code is the configuration's, not that of an unknown
    // type.
    QCOMPARE(query("MV-MF01", 1).code, int(MV_ERR_CONFIG));
  }

  // The entries column holds a complete configuration. The number after "config:" is its line,
  // counted from 1, so the line numbers must be worked out again when a row's text changes.
  void parameterTablesAreChecked_data() {
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("error");
    const QString head = "[[type]]\nname = \"T\"\n";
    QTest::newRow("number missing")
        << head + "[[type.parameter]]\nname = \"a\"\nvalue = 1\n"
        << "config:3: type.parameter.number: missing";
    QTest::newRow("number 0") << head + "parameter = [{number = 0, name = "
                                        "\"a\", value = 1}]\n"
                              << "config:3: type.parameter.number: must be a "
                                 "whole number from 1 to 10000";
    QTest::newRow("number 10001")
        << head + "[[type.name_only]]\nnumber = 10001\nname = \"a\"\n"
        << "config:4: type.name_only.number: must be a whole number from "
           "1 to 10000";
    QTest::newRow("number is a text")
        << head + "[[type.parameter]]\nnumber = \"1\"\nname = \"a\"\n"
        << "config:4: type.parameter.number: must be a whole number";
    QTest::newRow("number given twice")
        << head + "parameter = [{number = 7, name = \"a\", value = 1}]\n"
                  "name_only = [{number = 7, name = \"b\"}]\n"
        << "config:4: type.name_only.number: parameter 7 is given twice";
    QTest::newRow("name missing")
        << head + "[[type.parameter]]\nnumber = 1\nvalue = 1\n"
        << "config:3: type.parameter.name: missing";
    QTest::newRow("name empty")
        << head + "[[type.name_only]]\nnumber = 1\nname = \"\"\n"
        << "config:5: type.name_only.name: must hold 1 to 256 bytes";
    // The limit counts bytes, not characters. A plain letter is one byte in UTF-8, so 257 of them
    // are one byte too many.
    QTest::newRow("name of 257 bytes")
        << head + "[[type.parameter]]\nnumber = 1\nvalue = 1\nname = \"" +
               QString(257, 'n') + "\"\n"
        << "config:6: type.parameter.name: must hold 1 to 256 bytes";
    // Unlike a name, a text may be empty, hence the range from 0.
    QTest::newRow("text of 257 bytes")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\ntext = \"" +
               QString(257, 't') + "\"\n"
        << "config:6: type.parameter.text: must hold 0 to 256 bytes";
    QTest::newRow("value is a text")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\nvalue = "
                  "\"1\"\n"
        << "config:6: type.parameter.value: must be a finite number";
    // The word nan is read as a number, so it passes as the right kind of value and is refused
    // only for not being finite.
    QTest::newRow("value not finite")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\nvalue = nan\n"
        << "config:6: type.parameter.value: must be a finite number";
    // Flags of 0 are how a query reports an undefined number, so an entry that stated them could
    // not be told from a missing one.
    QTest::newRow("flags 0")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\nflags = 0\n"
        << "config:6: type.parameter.flags: must be a non-zero";
    QTest::newRow("nothing to define")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\n"
        << "config:3: type.parameter: needs a value, a text or flags";
    QTest::newRow("misspelt key")
        << head + "[[type.parameter]]\nnumber = 1\nname = \"a\"\nvaleu = 2\n"
        << "config:6: type.parameter.valeu: unknown key";
    // The same key is accepted in a parameter table; a name_only entry takes no value.
    QTest::newRow("value on a name")
        << head + "[[type.name_only]]\nnumber = 1\nname = \"a\"\nvalue = 2\n"
        << "config:6: type.name_only.value: unknown key";
    QTest::newRow("not tables") << head + "parameter = [1, 2]\n"
                                << "config:3: type.parameter: must be written "
                                   "as [[type.parameter]] tables";
    // Written without the common head, because the type's name is itself the faulty line.
    QTest::newRow("type name of 257 bytes")
        << "[[type]]\nname = \"" + QString(257, 'x') + "\"\n"
        << "config:2: type.name: must hold 1 to 256 bytes";
    // The built-in devices still need the built-in types: the file's line
    // is named, not one of the built-in configuration.
    QTest::newRow("built-in types without built-in devices")
        << "[card]\nbuiltin_types = 0\n"
        << "config:2: card.builtin_types: removes the type \"MV-MF01\"";
  }

  void parameterTablesAreChecked() {
    QFETCH(QString, entries);
    QFETCH(QString, error);
    ScriptedCard card(entries.toStdString());
    const QString actual = QString::fromStdString(card.configError());
    // The expected text is only a part of the message, and some rows stop in mid-sentence, so
    // equality would not do. On failure the full message is printed.
    QVERIFY2(actual.contains(error), qPrintable(actual));
  }

  // Tests both sides of the limit: 256 bytes leave no room for a NUL, while 255 bytes are the
  // longest text that still gets one.
  void textsOf256BytesFillTheBufferWithoutNul() {
    const std::string longType(256, 'T');
    const std::string longName(256, 'n');
    const std::string longText(256, 't');
    const std::string shorterText(255, 's');
    ScriptedCard card(ownTypes("[[type]]\nname = \"" + longType +
                               "\"\nparameter = [\n"
                               "{number = 1, name = \"" +
                               longName + "\", text = \"" + longText +
                               "\"},\n"
                               "{number = 2, name = \"b\", text = \"" +
                               shorterText + "\"}]\n"));
    QCOMPARE(QString::fromStdString(card.configError()), QString());

    GuardedBuffer type;
    QCOMPARE(Mv_Get_DeviceType(type.bytes, 0), 0);
    QVERIFY(type.guardIntact());
    QVERIFY(!type.terminated());
    QCOMPARE(type.text(), longType);

    // The unterminated buffer is a valid type name in its own right.
    double value = 0;
    GuardedBuffer text;
    int32_t flags = 0;
    // The name in type.bytes has no NUL, and the guard '#' follows as byte 257. The lookup must
    // stop after 256 bytes, or it would compare a longer name and not find the type.
    QCOMPARE(Mv_Get_Info_DeviceType(type.bytes, 1, &value, text.bytes, &flags),
             0);
    // Parameter 1 has a text but no value, so only the text flag is set.
    QCOMPARE(flags, 2);
    QVERIFY(text.guardIntact() && !text.terminated());
    QCOMPARE(text.text(), longText);

    const Answer name = query(type.bytes, 1 + MV_INFO_NAME_OFFSET);
    QVERIFY(!name.terminated);
    QCOMPARE(name.text, longName);
    // Reading the 255-byte text through the same unterminated name also shows that the lookup
    // works for more than one number.
    const Answer shorter = query(type.bytes, 2);
    QVERIFY(shorter.terminated);
    QCOMPARE(shorter.text, shorterText);
  }

  void configurationExtendsOrReplacesTypes() {
    {
      // A new type joins the built-in ones; a type of the same name
      // replaces the built-in one with all its parameters.
      ScriptedCard card(
          "[[type]]\nname = \"MV-NEW\"\n"
          "parameter = [{number = 5, name = \"a\", value = 1}]\n"
          "[[type]]\nname = \"MV-CT24\"\nkind = \"counter\"\n"
          "parameter = [{number = 1, name = \"b\", value = 2}]\n");
      QCOMPARE(QString::fromStdString(card.configError()), QString());
      int32_t count = 0;
      QCOMPARE(Mv_Get_Number_Of_Types(&count), 0);
      QCOMPARE(count, 3);
      // The replaced type keeps its index 1, although the configuration lists it after MV-NEW. The
      // new type goes behind the built-in ones.
      QCOMPARE(typeName(1), std::string("MV-CT24"));
      QCOMPARE(typeName(2), std::string("MV-NEW"));
      QCOMPARE(query("MV-NEW", 5).flags, 1);
      QCOMPARE(query("MV-CT24", 1).value, 2.0);
      // Parameter 301 is 24 in the built-in type. Here it is undefined, which shows that the
      // replacement does not merge the old parameters into the new type.
      QCOMPARE(query("MV-CT24", 301).flags, 0);
      QCOMPARE(query("MV-MF01", 104).value, 4095.0);
    }
    {
      ScriptedCard card(ownTypes(""));
      int32_t count = -1;
      // A catalogue without types is valid: the call succeeds with a count of 0, and asking for a
      // type answers that it is unknown, not that the configuration is wrong.
      QCOMPARE(Mv_Get_Number_Of_Types(&count), 0);
      QCOMPARE(count, 0);
      QCOMPARE(query("MV-MF01", 1).code, int(MV_ERR_UNKNOWN_TYPE));
    }
  }

  // A device keeps the limits its type's catalogue states, also where they
  // are wider than the built-in type's; a limit left out is the card's
  // own.
  void devicesKeepTheCataloguesLimits_data() {
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    // Each arg call fills the lowest marker left, so the order of the calls decides which number
    // belongs to which limit. The range 1 to 5000 Hz is wider than the built-in 3 to 1000 at both
    // ends.
    const QString timer = QString("{ number = %1, name = \"f min\", value = "
                                  "1 }, { number = %2, name = \"f max\", "
                                  "value = 5000 }")
                              .arg(MV_CAT_IRQ_TIMER_MIN)
                              .arg(MV_CAT_IRQ_TIMER_MAX);
    const QString rates = QString("{ number = %1, name = \"AO max\", value = "
                                  "20000 }, { number = %2, name = \"AO min\", "
                                  "value = 100 }, { number = %3, name = \"AI "
                                  "max\", value = 1000 }")
                              .arg(MV_CAT_AO_RATE_MAX)
                              .arg(MV_CAT_AO_RATE_MIN)
                              .arg(MV_CAT_AI_RATE_MAX);
    // 2000 Hz lies between the built-in highest of 1000 and the stated 5000, so it is accepted
    // only if the stated limit is the one in force.
    QTest::newRow("timer above the built-in highest") << timer << "counter"
                                                      << "timer" << 2000.0 << 0;
    QTest::newRow("timer at the stated highest") << timer << "counter"
                                                 << "timer" << 5000.0 << 0;
    QTest::newRow("timer above the stated highest")
        << timer << "counter"
        << "timer" << 5001.0 << int(MV_ERR_INVALID_VALUE);
    QTest::newRow("timer below the built-in lowest") << timer << "counter"
                                                     << "timer" << 1.5 << 0;
    QTest::newRow("timer below the stated lowest")
        << timer << "counter"
        << "timer" << 0.5 << int(MV_ERR_INVALID_VALUE);
    // The same 2000 Hz is refused once the type states no limits. The empty string makes the
    // parameter list an empty array.
    QTest::newRow("timer left out keeps 3..1000 Hz")
        << QString() << "counter"
        << "timer" << 2000.0 << int(MV_ERR_INVALID_VALUE);
    QTest::newRow("timer left out, 1000 Hz") << QString() << "counter"
                                             << "timer" << 1000.0 << 0;
    QTest::newRow("output within the stated rates") << rates << "multifunction"
                                                    << "output" << 20000.0 << 0;
    QTest::newRow("output above the stated highest")
        << rates << "multifunction"
        << "output" << 20001.0 << int(MV_ERR_INVALID_RATE);
    QTest::newRow("output below the stated lowest")
        << rates << "multifunction"
        << "output" << 99.0 << int(MV_ERR_INVALID_RATE);
    QTest::newRow("input at the stated highest") << rates << "multifunction"
                                                 << "input" << 1000.0 << 0;
    QTest::newRow("input above the stated highest")
        << rates << "multifunction"
        << "input" << 1001.0 << int(MV_ERR_INVALID_RATE);
    QTest::newRow("input left out keeps 500000") << QString() << "multifunction"
                                                 << "input" << 500000.0 << 0;
  }
  void devicesKeepTheCataloguesLimits() {
    QFETCH(QString, parameters);
    QFETCH(QString, kind);
    QFETCH(QString, operation);
    QFETCH(double, value);
    QFETCH(int, expected);
    // Defines a type with the row's parameters and a device of that type, so the limits reach the
    // device only through the catalogue.
    ScriptedCard card(QString("[[type]]\nname = \"MV-LIM\"\nkind = \"%1\"\n"
                              "parameter = [%2]\n[[device]]\nname = \"LIM\"\n"
                              "type = \"MV-LIM\"\n")
                          .arg(kind, parameters)
                          .toStdString());
    QCOMPARE(card.configError(), std::string());
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "LIM"), 0);
    double rate = value;
    double reserved = 0;
    int32_t code = -1;
    // Whatever is not "timer" or "output" runs the input check, so a new operation needs its own
    // branch here.
    if (operation == "timer")
      code = Mv_Config_IRQTimer(h, &rate, &reserved);
    else if (operation == "output")
      code = Mv_Config_Timing_Generating(h, &rate, &reserved);
    else
      code = Mv_Config_Timing_Acquisition(h, &rate, &reserved);
    QCOMPARE(code, expected);
    Mv_Close_Driver(h);
  }

  // The built-in counter type states 3..1000 Hz, and its device keeps it.
  void builtInTimerLimitsHold() {
    ScriptedCard card;
    QCOMPARE(query("MV-CT24", MV_CAT_IRQ_TIMER_MIN).value, 3.0);
    QCOMPARE(query("MV-CT24", MV_CAT_IRQ_TIMER_MAX).value, 1000.0);
    int32_t h = 0;
    QCOMPARE(Mv_Init_Driver(&h, "EXAM_COUNTER"), 0);
    // Both limits are inclusive: 3 and 1000 Hz are accepted, while 2.9 and 2000 Hz are refused.
    for (const auto &[hz, expected] :
         {std::pair{2000.0, int(MV_ERR_INVALID_VALUE)}, std::pair{1000.0, 0},
          std::pair{3.0, 0}, std::pair{2.9, int(MV_ERR_INVALID_VALUE)}}) {
      // The loop variable is const, and the call takes the address of a variable, so it gets a
      // copy of its own.
      double frequency = hz;
      QCOMPARE(Mv_Config_IRQTimer(h, &frequency, nullptr), expected);
    }
    Mv_Close_Driver(h);
  }

  // A limit the card cannot keep makes the device's open fail with 24 and
  // a reason naming the type.
  void limitsBeyondTheCardFailTheOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("reason");
    QTest::newRow("timer above 1 MHz")
        << "counter" << int(MV_CAT_IRQ_TIMER_MAX) << 2e6
        << "type.MV-BAD: parameters 402 and 403 must give the lowest and the "
           "highest timer frequency from 0.001 to 1000000 Hz";
    // 2000 Hz is within what the card can do, but the highest is left out and stays at 1000, so
    // the lowest ends up above the highest.
    QTest::newRow("timer lowest above the built-in highest")
        << "counter" << int(MV_CAT_IRQ_TIMER_MIN) << 2000.0
        << "parameters 402 and 403";
    QTest::newRow("output faster than the sample clock")
        << "multifunction" << int(MV_CAT_AO_RATE_MAX) << 1e6
        << "parameters 110 and 109 must give the lowest and the highest output "
           "rate from 1 to 500000 samples per second";
    QTest::newRow("input of no rate")
        << "multifunction" << int(MV_CAT_AI_RATE_MAX) << 0.0
        << "parameter 204 must give the highest input rate";
  }
  void limitsBeyondTheCardFailTheOpen() {
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(double, value);
    QFETCH(QString, reason);
    ScriptedCard card(QString("[[type]]\nname = \"MV-BAD\"\nkind = "
                              "\"%1\"\nparameter = [{ number = %2, name = "
                              "\"x\", value = %3 }]\n[[device]]\nname = "
                              "\"BAD\"\ntype = \"MV-BAD\"\n")
                          .arg(kind)
                          .arg(number)
                          .arg(value)
                          .toStdString());
    int32_t h = 0;
    // The type and the device are accepted when the configuration loads; the limit is checked at
    // the open. As the open fails, there is no handle to close.
    QCOMPARE(Mv_Init_Driver(&h, "BAD"), int(MV_ERR_CONFIG));
    char caption[MV_ERROR_TEXT_SIZE];
    char text[MV_ERROR_TEXT_SIZE];
    // The text for this code carries the reason of the failure just met, so it is fetched right
    // after the open, before other calls.
    Mv_Get_ErrorMessage(MV_ERR_CONFIG, caption, text);
    QVERIFY2(QString::fromUtf8(text).contains(reason), text);
    // The administration tools' check finds what the open finds.
    char found[MV_ERROR_TEXT_SIZE];
    // This check takes the device's name, not a handle, so it can be asked although the open gave
    // none.
    mvSimDeviceSettingsError("BAD", found, sizeof found);
    QVERIFY2(QString::fromUtf8(found).contains(reason), found);
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TypeCatalogueTest)
#include "tst_type_catalogue.moc"
