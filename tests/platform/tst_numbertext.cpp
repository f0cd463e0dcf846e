// Number texts and strict number parsing.
#include <QLocale>
#include <QTest>
#include <cmath>
#include <limits>

#include "NumberParse.h"
#include "NumberText.h"

using platform::generalNumberText;
using platform::parseDouble;
using platform::parseInt32;

// Each slot with a _data partner runs once per row of that partner and fetches its columns by
// name, while the other slots run once. The rows pass the decimal separator explicitly, so their
// results do not hang on the default locale. Two slots do change process-wide state, the default
// QLocale and the C numeric locale. They compute their results, put the old state back and only
// then compare, because a failed QCOMPARE leaves the slot at once and would skip the restore.
class NumberTextTest : public QObject {
  Q_OBJECT

private slots:
  void generalText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
      const char *name;
      double value;
      const char *separator;
      const char *expected;
    };
    // The expected texts carry at most 15 significant digits, so 7/3 ends after fourteen decimals.
    // Plain notation covers magnitudes from 0.0001 up to 999999999999999; outside that the text
    // has an exponent with no plus sign and no padding. The choice follows the rounded value:
    // 999999999999999.9 needs 16 digits, rounds to 1000000000000000 at 15, and so becomes 1E15.
    const Row rows[] = {
        {"small exponent", 1.5e-7, ".", "1.5E-7"},
        {"large exponent", 1e20, ".", "1E20"},
        {"lower plain bound", 0.0001, ".", "0.0001"},
        {"below plain bound", 1e-5, ".", "1E-5"},
        {"fraction", 2.5, ".", "2.5"},
        {"third", 7.0 / 3.0, ".", "2.33333333333333"},
        {"single one in a block", 1.0 / 102400.0, ".", "9.765625E-6"},
        {"half", 2047.5, ".", "2047.5"},
        {"whole", 2047.0, ".", "2047"},
        {"largest unsigned", 4294967295.0, ".", "4294967295"},
        {"zero", 0.0, ".", "0"},
        {"negative zero", -0.0, ".", "0"},
        {"negative", -2.5, ".", "-2.5"},
        {"negative exponent value", -1.5e-7, ".", "-1.5E-7"},
        {"upper plain bound", 999999999999999.0, ".", "999999999999999"},
        {"rounds up to exponent", 999999999999999.9, ".", "1E15"},
        {"1e15", 1e15, ".", "1E15"},
        {"many digits", 123456.789012345678, ".", "123456.789012346"},
        {"big exponent", 1.25e300, ".", "1.25E300"},
        {"tiny exponent", 5e-324, ".", "4.94065645841247E-324"},
        {"infinity", inf, ".", "INF"},
        {"negative infinity", -inf, ".", "-INF"},
        {"not a number", nan, ".", "NAN"},
        {"czech comma", 2.5, ",", "2,5"},
        {"czech comma third", 7.0 / 3.0, ",", "2,33333333333333"},
        {"czech comma exponent", 1.5e-7, ",", "1,5E-7"},
    };
    for (const Row &row : rows)
      QTest::newRow(row.name) << row.value << QString::fromLatin1(row.separator)
                              << QString::fromLatin1(row.expected);
  }

  void generalText() {
    QFETCH(double, value);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // front() needs a non-empty string, so each row has to give a one-character separator.
    QCOMPARE(generalNumberText(value, separator.front()), expected);
  }

  void generalTextUsesTheUserSeparator() {
    // A default-constructed QLocale takes the current default, so this copy must be made before
    // the first setDefault.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
    // Without a separator argument the text follows the default locale at the time of the call.
    // Two calls in one process must give different texts, so a separator remembered from the first
    // call would fail here.
    const QString czech = generalNumberText(2047.5);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = generalNumberText(2047.5);
    QLocale::setDefault(saved);
    QCOMPARE(czech, QStringLiteral("2047,5"));
    QCOMPARE(english, QStringLiteral("2047.5"));
  }

  void unsignedText() {
    QCOMPARE(platform::unsignedDecimalText(0), QStringLiteral("0"));
    // 2147483648 is one above the largest int32_t. A conversion through a signed 32-bit value
    // would print -2147483648 here, and -1 for 4294967295.
    QCOMPARE(platform::unsignedDecimalText(2147483648u),
             QStringLiteral("2147483648"));
    QCOMPARE(platform::unsignedDecimalText(4294967295u),
             QStringLiteral("4294967295"));
  }

  void int32_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("plain") << "100000" << true << 100000;
    QTest::newRow("plus sign") << "+17" << true << 17;
    QTest::newRow("minus") << "-5" << true << -5;
    QTest::newRow("blanks around") << "  42 " << true << 42;
    QTest::newRow("max") << "2147483647" << true << 2147483647;
    // The streamed value must have the column's type, int. Written as -2147483648 it would be a
    // minus applied to a literal too big for int, which gives a wider type.
    QTest::newRow("min") << "-2147483648" << true << int(INT32_MIN);
    QTest::newRow("leading zeros") << "007" << true << 7;
    // This row and the next lie one step outside the int32_t range on either side; the third does
    // not fit 64 bits either. All three must be refused, not wrapped or clamped.
    QTest::newRow("over max") << "2147483648" << false << 0;
    QTest::newRow("under min") << "-2147483649" << false << 0;
    QTest::newRow("huge") << "99999999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blank") << "   " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("trailing text") << "12abc" << false << 0;
    QTest::newRow("inner blank") << "1 000" << false << 0;
    QTest::newRow("group separator") << "1,000" << false << 0;
    QTest::newRow("no-break space group") << QString::fromUtf8("1\u00a0000")
                                          << false << 0;
    QTest::newRow("decimal") << "1.5" << false << 0;
    QTest::newRow("hex") << "0x10" << false << 0;
    // QChar::isDigit accepts these two characters, so a parser built on it would read 12. The row
    // demands ASCII digits.
    QTest::newRow("arabic digits") << QString::fromUtf8("\u0661\u0662") << false
                                   << 0;
  }

  void int32() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const auto result = parseInt32(text);
    // This check comes first so that the dereference below is reached only with a value present.
    // For refused texts the expected column is a filler that is not compared.
    QCOMPARE(result.has_value(), valid);
    if (valid)
      QCOMPARE(*result, expected);
  }

  void decimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("whole") << "5" << "." << true << 5.0;
    QTest::newRow("fraction") << "2.99" << "." << true << 2.99;
    QTest::newRow("comma locale") << "2,99" << "," << true << 2.99;
    // Only the given separator counts: a point is refused where the comma is set, and the reverse
    // in the next row.
    QTest::newRow("point in comma locale") << "2.99" << "," << false << 0.0;
    QTest::newRow("comma in point locale") << "2,99" << "." << false << 0.0;
    QTest::newRow("negative") << "-5" << "." << true << -5.0;
    QTest::newRow("exponent") << "1e3" << "." << true << 1000.0;
    QTest::newRow("exponent sign") << "1.5E-7" << "." << true << 1.5e-7;
    // Digits may be missing on one side of the separator but not on both, as the separator-only
    // row shows.
    QTest::newRow("leading separator") << ".5" << "." << true << 0.5;
    QTest::newRow("trailing separator") << "5." << "." << true << 5.0;
    QTest::newRow("blanks around") << " 3 " << "." << true << 3.0;
    QTest::newRow("empty") << "" << "." << false << 0.0;
    QTest::newRow("separator only") << "." << "." << false << 0.0;
    QTest::newRow("letters") << "abc" << "." << false << 0.0;
    QTest::newRow("trailing text") << "5Hz" << "." << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << "." << false << 0.0;
    QTest::newRow("group separator") << "1,000.5" << "." << false << 0.0;
    QTest::newRow("two separators") << "1.2.3" << "." << false << 0.0;
    // 1e400 is above the largest double, about 1.8e308. Overflow is refused instead of turning
    // into infinity, which is accepted only when spelled out as in the next row.
    QTest::newRow("beyond range") << "1e400" << "." << false << 0.0;
    QTest::newRow("infinity word") << "INF" << "." << true
                                   << std::numeric_limits<double>::infinity();
    // Letters that only Unicode case mapping turns into I.
    QTest::newRow("dotless i") << QString::fromUtf8("\u0131nf") << "." << false
                               << 0.0;
  }

  void decimal() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    const auto result = parseDouble(text, separator.front());
    QCOMPARE(result.has_value(), valid);
    if (valid)
      QCOMPARE(*result, expected);
  }

  void doubleNotANumber() {
    // NaN is unequal to itself, so it gets its own slot and is tested with std::isnan. The
    // lower-case spelling is accepted too.
    const auto result = parseDouble(QStringLiteral("nan"), QChar('.'));
    QVERIFY(result.has_value());
    QVERIFY(std::isnan(*result));
  }

  // Qt sets the C locale from the environment; the conversions must not
  // depend on it.
  void independentOfTheCLocale() {
    const char *saved = setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by a later call, so the name is copied before
    // the locale changes.
    const std::string restore = saved ? saved : "C";
    // setlocale returns null and changes nothing when a locale is not installed, hence the second
    // choice. Both locales write a decimal comma.
    if (!setlocale(LC_NUMERIC, "cs_CZ.UTF-8"))
      setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const QString text = generalNumberText(2.5, QChar('.'));
    const auto parsed = parseDouble(QStringLiteral("2.5"), QChar('.'));
    setlocale(LC_NUMERIC, restore.c_str());
    QCOMPARE(text, QStringLiteral("2.5"));
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, 2.5);
  }
};

// No widget is used, so a QCoreApplication without a display is enough.
QTEST_GUILESS_MAIN(NumberTextTest)
#include "tst_numbertext.moc"
