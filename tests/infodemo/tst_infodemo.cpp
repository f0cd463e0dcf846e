// infodemo's window: one page per device type, the listing of defined
// parameters, the names of undefined ones, and the queries it costs.
#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "Controls.h"
#include "MultiRowTabBar.h"
#include "ScriptedCard.h"
#include "example_info.h"

namespace {

const char *const kInfo = "Mv_Get_Info_DeviceType";

const QString kRule(98, QLatin1Char('-'));

// The memo of a page: the lines above the listing of defined parameters...
QStringList head() {
  return {QStringLiteral("Pro tento typ zařízení jsou definovány parametry:"),
          kRule,
          QStringLiteral("jmeno parametru = numerický formát [znakový formát]"),
          QString()};
}

// ...and the whole memo for the given lines of both sections.
QStringList memoLines(const QStringList &defined, const QStringList &names) {
  return head() + defined +
         QStringList{QString(),
                     QStringLiteral(
                         "Pro tento typ zařízení NEjsou definovány parametry:"),
                     kRule} +
         names;
}

// A configuration with only the given types and no devices.
std::string ownTypes(const std::string &types) {
  return "[card]\nbuiltin_types = 0\nbuiltin_devices = 0\n\n" + types;
}

QTabWidget *pages(TForm1 &form) {
  return control<QTabWidget>(&form, "PageControl1");
}

QPlainTextEdit *memo(TForm1 &form, int page) {
  return pages(form)->widget(page)->findChild<QPlainTextEdit *>();
}

QStringList lines(TForm1 &form, int page) {
  return memo(form, page)->toPlainText().split(QLatin1Char('\n'));
}

// The parameter numbers of the information queries, in call order.
QList<int> queriedNumbers(const ScriptedCard &card) {
  QList<int> numbers;
  for (const mvsim::JournalEntry &entry : card.calls(kInfo))
    numbers << std::stoi(entry.arg("number"));
  return numbers;
}

} // namespace

class InfodemoTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void windowShowsOnePagePerTypeAndOpensNoDevice() {
    ScriptedCard card;
    TForm1 form;
    QCOMPARE(form.windowTitle(),
             QStringLiteral("Příklad: Zjištění parametrů karty"));
    QCOMPARE(form.pos(), QPoint(228, 124));
    QCOMPARE(form.size(), QSize(318, 421));
    QTabWidget *tabs = pages(form);
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("MV-MF01"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("MV-CT24"));
    QCOMPARE(tabs->currentIndex(), 0);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The pages fill the window below their tabs.
    QCOMPARE(tabs->geometry().bottomRight(), form.rect().bottomRight());
    QCOMPARE(tabs->width(), form.width());
    for (int page = 0; page < 2; ++page) {
      QPlainTextEdit *m = memo(form, page);
      QVERIFY(!m->isReadOnly());
      QCOMPARE(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
      QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    QCOMPARE(memo(form, 0)->geometry(), tabs->widget(0)->rect());

    // A few lines of the built-in catalogue, one of each shape.
    const QStringList multifunction = lines(form, 0);
    for (const char *line :
         {"Verze ovladače= 1.07 [1.07]", "AO: rozsah= [-10 V až +10 V]",
          "AO: doba ustálení [s]= 1.5E-5", "Kontrolní součet tabulky= 40503",
          "Sériové číslo", "Čítače: počet čítačů"})
      QVERIFY2(multifunction.contains(QString::fromUtf8(line)), line);
    QVERIFY(
        lines(form, 1).contains(QStringLiteral("Čítače: počet čítačů= 24")));

    QStringList operations = card.operations();
    operations.removeDuplicates();
    QCOMPARE(operations, QStringList({"Mv_Get_Number_Of_Types",
                                      "Mv_Get_DeviceType", kInfo}));
    form.close();
  }

  // Many types, one with a 256-character name: the window keeps its size,
  // the tabs wrap onto rows, and each one can be reached by mouse and by
  // keyboard.
  void tabsWrapOntoRowsAndStayReachable() {
    std::string types;
    for (int i = 0; i < 13; ++i)
      types += "[[type]]\nname = \"MV-TYPE-WITH-A-LONG-NAME-" +
               std::to_string(i) + "\"\n";
    types += "[[type]]\nname = \"" + std::string(256, 'N') + "\"\n";
    ScriptedCard card(ownTypes(types));
    QVERIFY2(card.configError().empty(), card.configError().c_str());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), QSize(318, 421));
    QTabWidget *tabs = pages(form);
    QCOMPARE(tabs->count(), 14);
    auto *bar = control<MultiRowTabBar>(&form, "PageControl1Tabs");
    QVERIFY(bar->rowCount() > 1);
    QVERIFY(tabs->geometry().top() >= bar->geometry().bottom());

    for (int i = 0; i < tabs->count(); ++i) {
      QAbstractButton *tab = bar->tab(i);
      QVERIFY(tab->isVisible());
      const QRect onForm(tab->mapTo(&form, QPoint(0, 0)), tab->size());
      QVERIFY2(form.rect().contains(onForm), qPrintable(QString::number(i)));
      QTest::mouseClick(tab, Qt::LeftButton);
      QCOMPARE(tabs->currentIndex(), i);
    }
    // The last caption is shortened to the window, never the window
    // widened to it.
    QVERIFY(bar->tab(13)->text().size() < 256);

    // Ctrl+Tab walks through every page and back to the first.
    tabs->setCurrentIndex(0);
    QWidget *focus = memo(form, 0);
    focus->setFocus();
    for (int i = 1; i <= tabs->count(); ++i) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                  : &form,
                      Qt::Key_Tab, Qt::ControlModifier);
      QCOMPARE(tabs->currentIndex(), i % tabs->count());
    }
    form.close();
  }

  void noPagesWithoutAPositiveCount_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no types") << "none";
    QTest::newRow("negative count") << "negative";
    QTest::newRow("count not delivered") << "fails";
  }

  void noPagesWithoutAPositiveCount() {
    QFETCH(QString, how);
    ScriptedCard card(how == "none" ? ownTypes("") : std::string());
    if (how == "negative")
      card.override("Mv_Get_Number_Of_Types", 1, "outCount", -1);
    if (how == "fails")
      card.fail("Mv_Get_Number_Of_Types", 1);
    TForm1 form;
    QCOMPARE(pages(form)->count(), 0);
    QCOMPARE(card.operations(), QStringList{"Mv_Get_Number_Of_Types"});
  }

  void sparseTypeCostsOneQueryPerGroup() {
    // No group starts with a defined number: number 2 is defined, but its
    // group counts as undefined as a whole.
    ScriptedCard card(ownTypes(R"(
[[type]]
name = "S"
parameter = [{ number = 2, name = "Dva", value = 2 },
             { number = 150, name = "Sto padesát", value = 150 }]
name_only = [{ number = 1, name = "Jedna" }]
)"));
    TForm1 form;
    QCOMPARE(lines(form, 0), memoLines({}, {"Jedna", "Dva"}));

    const QList<int> numbers = queriedNumbers(card);
    QList<int> probing;
    for (int first = 1; first <= 10000; first += 100)
      probing << first;
    QCOMPARE(numbers.mid(0, 100), probing);
    // Then the names: 1, 2 and 3 in the first group, which stops at the
    // unnamed 3, and the first number of every other group.
    QList<int> names{10001, 10002, 10003};
    for (int first = 101; first <= 10000; first += 100)
      names << first + 10000;
    QCOMPARE(numbers.mid(100), names);
  }

  void valueLineShowsTheValidParts_data() {
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("line");
    QTest::newRow("number") << "value = 2.5"
                            << "P= 2.5";
    QTest::newRow("text") << "text = \"abc\""
                          << "P= [abc]";
    QTest::newRow("both") << "value = 2.5, text = \"abc\""
                          << "P= 2.5 [abc]";
    QTest::newRow("neither bit") << "value = 7, text = \"x\", flags = 4"
                                 << "P=";
    QTest::newRow("other bits ignored") << "value = 7, text = \"x\", flags = -1"
                                        << "P= 7 [x]";
    QTest::newRow("large") << "value = 1e20"
                           << "P= 1E20";
    QTest::newRow("small") << "value = 1.5e-7"
                           << "P= 1.5E-7";
    QTest::newRow("smallest plain") << "value = 0.0001"
                                    << "P= 0.0001";
    QTest::newRow("below plain") << "value = 1e-5"
                                 << "P= 1E-5";
    QTest::newRow("negative") << "value = -0.5"
                              << "P= -0.5";
    QTest::newRow("zero") << "value = 0"
                          << "P= 0";
  }

  void valueLineShowsTheValidParts() {
    QFETCH(QString, fields);
    QFETCH(QString, line);
    ScriptedCard card(ownTypes("[[type]]\nname = \"V\"\nparameter = "
                               "[{ number = 1, name = \"P\", " +
                               fields.toStdString() + " }]\n"));
    QCOMPARE(QString::fromStdString(card.configError()), QString());
    TForm1 form;
    QCOMPARE(lines(form, 0), memoLines({line}, {}));
  }

  void listingFollowsTheGroups() {
    ScriptedCard card(ownTypes(R"(
[[type]]
name = "G"
parameter = [{ number = 1, name = "P1", value = 1 },
             { number = 3, name = "P3", text = "c" },
             { number = 502, name = "P502", value = 502 },
             { number = 9901, name = "P9901", value = 9901 },
             { number = 10000, name = "P10000", value = 10000 }]
name_only = [{ number = 2, name = "N2" },
             { number = 4, name = "N4" },
             { number = 6, name = "N6" },
             { number = 101, name = "N101" },
             { number = 501, name = "N501" }]
)"));
    TForm1 form;
    // The first group's names stop at the unnamed 5 (the defined 3 does
    // not stop them); 502 lies in a group whose first number is undefined,
    // so only its name is listed.
    QCOMPARE(lines(form, 0),
             memoLines({"P1= 1", "P3= [c]", "P9901= 9901", "P10000= 10000"},
                       {"N2", "N4", "N101", "N501", "P502"}));
    const QList<int> numbers = queriedNumbers(card);
    QVERIFY(!numbers.contains(502));
    QVERIFY(!numbers.contains(10006));
    QCOMPARE(numbers.count(10000), 2); // probed, then its value read
  }

  void textsOf256BytesWithoutNul() {
    const std::string type(256, 'T'), name(256, 'n'), text(256, 't'),
        other(256, 'm');
    ScriptedCard card(ownTypes("[[type]]\nname = \"" + type +
                               "\"\nparameter = [{ number = 1, name = \"" +
                               name + "\", text = \"" + text +
                               "\" }]\nname_only = [{ number = 2, name = \"" +
                               other + "\" }]\n"));
    QCOMPARE(QString::fromStdString(card.configError()), QString());
    TForm1 form;
    QCOMPARE(pages(form)->tabText(0), QString(256, 'T'));
    QCOMPARE(lines(form, 0),
             memoLines({QString(256, 'n') + "= [" + QString(256, 't') + "]"},
                       {QString(256, 'm')}));
  }

  void failedQueryOmitsTheParameter_data() {
    QTest::addColumn<int>("failingCall");
    // 100 probing queries in the first group and one in each of the other
    // 99, then value and name of 1, then value and name of 2.
    QTest::newRow("value query") << 202;
    QTest::newRow("name query") << 203;
  }

  void failedQueryOmitsTheParameter() {
    QFETCH(int, failingCall);
    ScriptedCard card(ownTypes(R"(
[[type]]
name = "F"
parameter = [{ number = 1, name = "P1", value = 1 },
             { number = 2, name = "P2", value = 2 },
             { number = 3, name = "P3", value = 3 }]
)"));
    card.fail(kInfo, static_cast<uint32_t>(failingCall));
    TForm1 form;
    QCOMPARE(lines(form, 0), memoLines({"P1= 1", "P3= 3"}, {}));
    QCOMPARE(card.calls(kInfo)[failingCall - 1].arg("number"),
             std::to_string(failingCall == 202 ? 2 : 10002));
  }

  void undeliveredTypeNameListsNothing() {
    ScriptedCard card;
    card.fail("Mv_Get_DeviceType", 2);
    TForm1 form;
    QCOMPARE(pages(form)->count(), 2);
    QCOMPARE(pages(form)->tabText(1), QString());
    QCOMPARE(lines(form, 1), memoLines({}, {}));
  }
};

QTEST_MAIN(InfodemoTest)
#include "tst_infodemo.moc"
