// The administration window's command line, read before Qt sees it: a
// value is taken whole even where it begins with "-", and a command line
// the window cannot follow is refused with a reason.
#include <QTest>

#include "ManagerArguments.h"

using Action = ManagerArguments::Action;

// Each case hands a QStringList straight to ManagerArguments::parse and inspects the object it
// returns, so no window is opened. A _data function fills the table whose rows QTest then feeds,
// one at a time, to the function of the same name.
class ManagerArgumentsTest : public QObject {
  Q_OBJECT

private slots:
  void valuesAreTakenWhole_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("device");
    QTest::newRow("none") << QStringList{} << ""
                          << "";
    QTest::newRow("separate")
        << QStringList{"--config", "a.toml", "--device", "LAB"} << "a.toml"
        << "LAB";
    QTest::newRow("joined")
        << QStringList{"--device=-reverse", "--config=-b.toml"} << "-b.toml"
        << "-reverse";
    // The word after --device is consumed as its value even though it looks like an option, so it
    // reaches device() unchanged.
    QTest::newRow("a Qt option as the value")
        << QStringList{"--device", "-stylesheet=/tmp/x.qss"} << ""
        << "-stylesheet=/tmp/x.qss";
    // The empty config column matters here: the --config=x inside the value must not be read as a
    // second option.
    QTest::newRow("an option of ours as the value")
        << QStringList{"--device=--config=x"} << ""
        << "--config=x";
    // Only the first equals sign separates option from value, so --device=A=B yields A=B.
    QTest::newRow("equals sign in the name")
        << QStringList{"--device=A=B"} << ""
        << "A=B";
  }
  void valuesAreTakenWhole() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, config);
    QFETCH(QString, device);
    const ManagerArguments parsed = ManagerArguments::parse(arguments);
    QCOMPARE(parsed.action(), Action::Run);
    QCOMPARE(QString::fromStdString(parsed.config().value_or("")), config);
    // value_or("") makes an absent path and an empty one look alike, so presence is checked
    // separately: in the row "none" the optional must hold nothing.
    QCOMPARE(parsed.config().has_value(), !config.isEmpty());
    QCOMPARE(parsed.device(), device);
  }

  void wrongCommandLinesAreRefused_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no value") << QStringList{"--device"} << "chybí hodnota";
    // A joined option with nothing after the equals sign gives the same reason as one with no
    // value, so an empty path is not passed on.
    QTest::newRow("empty value") << QStringList{"--config="} << "chybí hodnota";
    QTest::newRow("Qt's option")
        << QStringList{"-reverse"} << "Neznámá volba „-reverse“";
    // A repeated option is an error; neither the first nor the last value wins.
    QTest::newRow("twice") << QStringList{"--device=A", "--device=B"}
                           << "víckrát";
    QTest::newRow("argument")
        << QStringList{"LAB"} << "Nečekaný argument „LAB“";
  }
  void wrongCommandLinesAreRefused() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    const ManagerArguments parsed = ManagerArguments::parse(arguments);
    QCOMPARE(parsed.action(), Action::Error);
    QVERIFY2(parsed.error().contains(reason), qPrintable(parsed.error()));
  }

  void helpAndVersionEndTheReading() {
    // The word bogus would be refused as an unexpected argument if it were read, so getting Help
    // shows that reading stops at -h.
    QCOMPARE(ManagerArguments::parse({"--device=A", "-h", "bogus"}).action(),
             Action::Help);
    QCOMPARE(ManagerArguments::parse({"--version"}).action(), Action::Version);
    const QString help = ManagerArguments::helpText();
    QVERIFY(help.startsWith("Použití: simcardmanager"));
    QVERIFY(help.contains("--device=NÁZEV"));
  }
};

QTEST_APPLESS_MAIN(ManagerArgumentsTest)
#include "tst_managerarguments.moc"
