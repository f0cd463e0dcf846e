// Hostile texts in irqdemo's edits: huge numbers, signs, blanks, the
// separators of other locales, digits of other scripts, control characters
// and very long texts. A text is either converted exactly and sent, or
// refused with the field's fixed message before anything reaches the device
// and without changing the interrupt choices.
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <cmath>

#include "Controls.h"
#include "InterruptClock.h"
#include "IrqDemoMessages.h"
#include "MessageRecorder.h"
#include "ScriptedCard.h"
#include "exmaple_counter_form.h"

namespace {

// Long texts stay within the 32767 characters that an edit takes.
constexpr int kLongLength = 30000;
const QString kLong(kLongLength, QLatin1Char('0'));
const QString kNbsp(QChar(0x00A0));

// The four whole-number fields of column 0, with the call that carries
// each one's value: "Mv_Set_Counter" or the counter parameter's number.
struct IntegerField {
  const char *name;
  const char *call;
};
const IntegerField kIntegerFields[] = {{"CNT0_SetReg", "Mv_Set_Counter"},
                                       {"CMP00_SetReg", "1"},
                                       {"CMP10_SetReg", "2"},
                                       {"CNT0_Range", "10"}};

} // namespace

class IrqDemoHostileInput : public QObject {
  Q_OBJECT

  std::unique_ptr<ScriptedCard> card;
  std::unique_ptr<MessageRecorder> boxes;
  std::unique_ptr<TExample> window;

  void setText(const char *name, const QString &text) {
    control<QLineEdit>(window.get(), name)->setText(text);
  }

  // A window whose column 0 and "Nastav" hold choices that differ from the
  // start-up's, so that a refused text that changed them would show.
  void openWindow() {
    window = std::make_unique<TExample>();
    control<QCheckBox>(window.get(), "CMP00_IRQAllow")->setChecked(true);
    control<QCheckBox>(window.get(), "IRQ_Allow")->setChecked(false);
    control<QCheckBox>(window.get(), "Timer_allow")->setChecked(true);
    card->clearJournal();
  }

  // The value the journal shows for a field's call, empty when the call
  // was not made.
  std::string sentValue(const IntegerField &field) const {
    if (QByteArray(field.call) == "Mv_Set_Counter") {
      const auto sets = card->calls("Mv_Set_Counter");
      return sets.empty() ? std::string() : sets[0].arg("value");
    }
    for (const auto &entry : card->calls("Mv_Set_Counter_Parameters")) {
      if (entry.arg("parameter") == field.call)
        return entry.arg("value");
    }
    return {};
  }

  std::string maskSentBy(const char *button) {
    card->clearJournal();
    click(window.get(), button);
    const auto masks = card->calls("Mv_Config_Ability_Generate_IRQ");
    return masks.empty() ? std::string()
                         : masks[0].arg("enable") + " " + masks[0].arg("mask");
  }

  void verifyRefused(const QString &message) {
    QCOMPARE(boxes->count(), size_t(1));
    QCOMPARE(boxes->messages()[0].kind, platform::MessageRequest::Kind::Plain);
    QCOMPARE(boxes->messages()[0].text, message);
    QVERIFY(card->journal().empty());
  }

private slots:
  void init() {
    card = std::make_unique<ScriptedCard>();
    boxes = std::make_unique<MessageRecorder>();
  }

  void cleanup() {
    // The worker's wait ends only as card time passes.
    if (window)
      InterruptClock::closeWhileRunning(*window);
    window.reset();
    boxes.reset();
    card.reset();
    QLocale::setDefault(QLocale::c());
    QVERIFY(visibleTopLevels().isEmpty());
  }

  // Whole numbers: accepted texts give `value` (signed 32-bit); the others
  // bring the integer message.
  void wholeNumberFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("value");
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("one above") << "2147483648" << false << 0;
    QTest::newRow("one below") << "-2147483649" << false << 0;
    QTest::newRow("2^32") << "4294967296" << false << 0;
    QTest::newRow("30 digits") << QString(30, QLatin1Char('9')) << false << 0;
    QTest::newRow("30000 digits")
        << QString(kLongLength, QLatin1Char('7')) << false << 0;
    QTest::newRow("30000 leading zeros") << kLong + "42" << true << 42;
    QTest::newRow("30000 blanks before")
        << QString(kLongLength, QLatin1Char(' ')) + "42" << true << 42;
    QTest::newRow("plus sign") << "+17" << true << 17;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    QTest::newRow("mixed signs") << "+-5" << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("sign after") << "5-" << false << 0;
    QTest::newRow("blanks around") << " \t12 \t" << true << 12;
    QTest::newRow("blank after sign") << "- 12" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("group blank") << "1 000" << false << 0;
    QTest::newRow("group no-break space") << "1" + kNbsp + "000" << false << 0;
    QTest::newRow("group comma") << "1,000" << false << 0;
    QTest::newRow("group point") << "1.000" << false << 0;
    QTest::newRow("group apostrophe") << "1'000" << false << 0;
    QTest::newRow("fraction") << "12.0" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0;
    QTest::newRow("pascal hexadecimal") << "$10" << false << 0;
    QTest::newRow("fullwidth digit") << QString(QChar(0xFF15)) << false << 0;
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << false << 0;
    QTest::newRow("unicode minus")
        << QChar(0x2212) + QString("5") << false << 0;
    QTest::newRow("newline") << "12\n" << false << 0;
    QTest::newRow("NUL inside") << QString("1") + QChar(0) + "2" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
  }

  // Each of the four fields of a column in turn holds the text, the others
  // valid values.
  void wholeNumberFields() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(int, value);
    openWindow();
    for (const IntegerField &field : kIntegerFields) {
      setText("CNT0_SetReg", "0");
      setText("CMP00_SetReg", "5");
      setText("CMP10_SetReg", "6");
      setText("CNT0_Range", "1000");
      setText(field.name, text);
      boxes->clear();
      card->clearJournal();
      click(window.get(), "Set0");
      if (!accepted) {
        verifyRefused(kIntegerMessage);
        // The comparator choice of the column is not recorded either.
        QCOMPARE(maskSentBy("SetIRQ"), std::string("0 112"));
        continue;
      }
      // Sent as it is; the card may still refuse the value (a preset above
      // the range), which its own message reports.
      const std::string expected =
          QByteArray(field.call) == "Mv_Set_Counter"
              ? std::to_string(static_cast<uint32_t>(value))
              : std::to_string(value);
      QCOMPARE(sentValue(field), expected);
      for (const platform::MessageRequest &box : boxes->messages())
        QCOMPARE(box.kind, platform::MessageRequest::Kind::Box);
    }
  }

  // The timer frequency, in the C locale (separator '.') and in the Czech
  // one (','): "{sep}" stands for the locale's separator and "{other}" for
  // the other one. Accepted texts send `value`.
  void timerFrequency_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("value");
    const QString ok;
    const struct {
      const char *name;
      QString text;
      QString message;
      double value;
    } cases[] = {
        {"lowest", "3", ok, 3},
        {"highest", "1000", ok, 1000},
        {"fraction", "12{sep}5", ok, 12.5},
        {"other separator", "12{other}5", kNumberMessage, 0},
        {"exponent", "1e3", ok, 1000},
        {"exponent with fraction", "0{sep}3E1", ok, 3},
        {"negative exponent", "30e-1", ok, 3},
        {"plus sign", "+5", ok, 5},
        {"blanks around", " \t5 ", ok, 5},
        {"rounds up to 3", "2{sep}9999999999999999", ok, 3},
        {"rounds down to 1000", "1000{sep}00000000000001", ok, 1000},
        {"just above 1000", "1000{sep}0000000000001", kRangeMessage, 0},
        {"just below 3", "2{sep}99", kRangeMessage, 0},
        {"zero", "0", kRangeMessage, 0},
        {"minus zero", "-0", kRangeMessage, 0},
        {"negative", "-5", kRangeMessage, 0},
        {"infinity", "INF", kRangeMessage, 0},
        {"minus infinity", "-inf", kRangeMessage, 0},
        {"not a number", "NaN", kRangeMessage, 0},
        {"infinity spelt out", "Infinity", kNumberMessage, 0},
        {"beyond double", "1e309", kNumberMessage, 0},
        {"below double", "1e-400", kNumberMessage, 0},
        {"30000 digits", "5" + kLong, kNumberMessage, 0},
        {"30000 leading zeros", kLong + "5", ok, 5},
        {"30000 zeros after the separator", "5{sep}" + kLong, ok, 5},
        {"group blank", "1 000", kNumberMessage, 0},
        {"group no-break space", "1" + kNbsp + "000", kNumberMessage, 0},
        {"two separators", "5{sep}{sep}5", kNumberMessage, 0},
        {"separator alone", "{sep}", kNumberMessage, 0},
        {"exponent without digits", "5e", kNumberMessage, 0},
        {"unit", "5 Hz", kNumberMessage, 0},
        {"hexadecimal", "0x10", kNumberMessage, 0},
        {"fullwidth digit", QString(QChar(0xFF15)), kNumberMessage, 0},
        {"unicode minus", QChar(0x2212) + QString("5"), kNumberMessage, 0},
        {"newline", "5\n", kNumberMessage, 0},
        {"empty", "", kNumberMessage, 0},
    };
    for (const char *locale : {"C", "cs_CZ"}) {
      for (const auto &c : cases)
        QTest::addRow("%s: %s", locale, c.name)
            << QString::fromLatin1(locale) << c.text << c.message << c.value;
    }
  }

  void timerFrequency() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(double, value);
    QLocale::setDefault(QLocale(locale));
    const QString sep = QLocale().decimalPoint();
    const QString other = sep == QLatin1String(".") ? "," : ".";
    text.replace(QLatin1String("{sep}"), sep)
        .replace(QLatin1String("{other}"), other);
    openWindow();
    setText("SFrequency", text);
    click(window.get(), "SetIRQ");

    if (!message.isEmpty()) {
      verifyRefused(message);
      // The interrupt choices keep their start-up values.
      QCOMPARE(maskSentBy("Set0"), std::string("1 352"));
      return;
    }
    QCOMPARE(boxes->count(), size_t(0));
    const auto timers = card->calls("Mv_Config_IRQTimer");
    QCOMPARE(timers.size(), size_t(1));
    QCOMPARE(std::stod(timers[0].arg("frequency")), value);
  }
};

QTEST_MAIN(IrqDemoHostileInput)
#include "tst_input_irqdemo.moc"
