// The cross-door table of the card's schema (tests/support/SchemaCases.h)
// through the two administration tools: `simcardadmin set` (and `speed`),
// a separate process, and the administration window's check of a field or
// a rule's cell as it is typed. Each must give the schema's verdict; what a
// person cannot type (a number in quotes, a missing required key) is left
// to the library's own doors (tests/simcard/tst_schema_doors).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "ManagerWindow.h"
#include "SchemaCases.h"
#include "SettingsPage.h"

using namespace schemacases;

namespace {

const QByteArray kConfig = "[[device]]\nname = \"SCOPE\"\ntype = \"MV-MF01\"\n"
                           "[[device]]\nname = \"CNT\"\ntype = \"MV-CT24\"\n";

// What a person types for a value the file writes, where a person can type
// it: the text of a string, a list as numbers joined by commas, a number
// or flag as it is; empty where typing cannot express it.
std::optional<QString> typed(const MvSimKey &key, const QString &value) {
  if (value.isNull() || key.form == MV_SIM_FORM_TABLE)
    return std::nullopt;
  const bool quoted = value.startsWith('"');
  const bool textForm =
      key.form == MV_SIM_FORM_TEXT || key.form == MV_SIM_FORM_CHOICE ||
      key.form == MV_SIM_FORM_PATH || key.form == MV_SIM_FORM_WIRE ||
      key.form == MV_SIM_FORM_OPERATION || key.form == MV_SIM_FORM_OUT_VALUE;
  if (quoted != textForm)
    return std::nullopt;
  if (quoted)
    return value.mid(1, value.size() - 2).replace("\\u0001", "\x01");
  if (key.form == MV_SIM_FORM_NUMBERS)
    return value.mid(1, value.size() - 2).remove(' ');
  return value;
}

// The key as the tools name it: a device's key without "device.", port 0
// for a port's wire.
QString shownKey(const QString &key) {
  QString shown = key.startsWith("device.") ? key.mid(7) : key;
  return shown == "dio.N" ? "dio.0" : shown;
}

QString deviceFor(const MvSimKey &key) {
  return key.kinds == MV_SIM_KIND_COUNTER ? "CNT" : "SCOPE";
}

bool isDeviceSetting(const MvSimKey &key) {
  return key.kinds != 0 && !key.required && key.form != MV_SIM_FORM_TABLE;
}

} // namespace

class SchemaToolsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString path_;
  std::unique_ptr<ManagerWindow> window_;

  void writeConfig() {
    QFile file(path_);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kConfig);
  }

  SettingsPage *settings() const { return window_->settingsPage(); }

  // The problem the window shows for the field of `key` typed as `text`.
  QString fieldProblem(const MvSimKey &key, const QString &text) {
    const QString shown = shownKey(key.name);
    auto *edit = settings()->findChild<QLineEdit *>(shown);
    if (!edit)
      return "no field";
    settings()->selectDevice(deviceFor(key));
    edit->setText(text);
    auto *label = settings()->findChild<QLabel *>(shown + ".problem");
    const QString problem = label->isVisibleTo(settings()) ? label->text() : "";
    edit->clear();
    return problem;
  }

  // The problem the window shows for a rule whose cell of `key` holds
  // `text`, the rule's other cells valid.
  QString cellProblem(const QString &key, const QString &text) {
    const QString rules = key.section('.', 0, 0);
    const QString cell = key.section('.', 1);
    auto *table = settings()->findChild<QTableWidget *>(rules + "Rules");
    QTest::mouseClick(settings()->findChild<QPushButton *>(rules + "Add"),
                      Qt::LeftButton);
    const int row = table->rowCount() - 1;
    for (int column = 0; column < table->columnCount(); ++column) {
      const QString header =
          rules == "fault"
              ? QStringList{"operation", "call", "code"}[column]
              : QStringList{"operation", "call", "out", "value"}[column];
      const QString fill = header == cell          ? text
                           : header == "operation" ? "Mv_Get_DI"
                           : header == "out"       ? "outValue"
                           : header == "value"     ? "1"
                                                   : "";
      table->item(row, column)->setText(fill);
    }
    const QString problem =
        settings()->findChild<QLabel *>(rules + "Problem")->text();
    table->setCurrentCell(row, 0);
    QTest::mouseClick(settings()->findChild<QPushButton *>(rules + "Remove"),
                      Qt::LeftButton);
    return problem;
  }

private slots:
  void initTestCase() {
    path_ = dir_.filePath("simcard.toml");
    writeConfig();
    QFile signal(dir_.filePath("signal.txt"));
    QVERIFY(signal.open(QIODevice::WriteOnly));
    signal.write("1\n2\n");
    window_ = std::make_unique<ManagerWindow>(path_.toStdString(), QString());
    window_->show();
    window_->findChild<QTabWidget *>("pages")->setCurrentIndex(1);
  }

  void everyKeyGetsTheSchemasVerdictFromTheTools_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    int rows = 0;
    for (const Case &c : cases(QDir(dir_.path()))) {
      const MvSimKey key = keyOf(c.key);
      const std::optional<QString> text = typed(key, c.value);
      if (!text)
        continue;
      QTest::newRow(c.row.toUtf8().constData()) << c.key << *text << c.accepted;
      ++rows;
    }
    QVERIFY(rows > 50);
  }

  void everyKeyGetsTheSchemasVerdictFromTheTools() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const MvSimKey schema = keyOf(key);
    // simcardadmin: set for a device's key, speed for the card's.
    QStringList arguments = {"--config", path_};
    if (isDeviceSetting(schema))
      arguments << "set" << deviceFor(schema) << shownKey(key) + "=" + text;
    else if (key == "card.speed")
      arguments << "speed" << text;
    if (arguments.size() > 2) {
      writeConfig();
      QProcess admin;
      admin.start(SIMCARDADMIN, arguments);
      QVERIFY(admin.waitForFinished(60000));
      const QString said = QString::fromUtf8(admin.readAllStandardError());
      QVERIFY2((admin.exitCode() == 0) == accepted,
               qPrintable(arguments.join(' ') + " -> " +
                          QString::number(admin.exitCode()) + " " + said));
      if (!accepted) {
        QCOMPARE(admin.exitCode(), 2);
        // The card's own rule, in the words the tools use.
        if (key != "device.counter_rates")
          QVERIFY2(said.contains(QString::fromUtf8(schema.ruleCzech)) ||
                       key == "device.dio.N",
                   qPrintable(said));
      }
      writeConfig();
    }
    // The window: a field, or a cell of a rule.
    QString problem;
    if (key.startsWith("fault.") || key.startsWith("override."))
      problem = cellProblem(key, text);
    else if (key == "device.counter_rates" ||
             schema.form == MV_SIM_FORM_CHOICE ||
             schema.form == MV_SIM_FORM_FLAG ||
             !(isDeviceSetting(schema) || key.startsWith("card.")))
      return; // a list, or a choice the window offers as a list
    else if (key.startsWith("card.") &&
             !settings()->findChild<QLineEdit *>(key))
      return; // the window offers only the clock, the speed and the journal
    else
      problem = fieldProblem(schema, text);
    QVERIFY2(problem != "no field", qPrintable(key));
    QVERIFY2(problem.isEmpty() == accepted, qPrintable(key + ": " + problem));
  }
};

QTEST_MAIN(SchemaToolsTest)
#include "tst_schema_tools.moc"
