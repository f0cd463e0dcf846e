// Fault sweep of infodemo's listing: each library call of building the
// window fails in turn, over a small catalogue. Nothing crashes or hangs,
// and a failing value or name query of the listing leaves out that one
// parameter and nothing else; the program examines no other result.
#include <QMap>
#include <QPlainTextEdit>
#include <QSet>
#include <QTabWidget>
#include <QTest>

#include "Controls.h"
#include "FaultSweep.h"
#include "example_info.h"

namespace {

// One type: defined parameters in groups 0 and 2, and a named but
// undefined number in each of them.
const char *const kCatalogue = R"(
[card]
builtin_types = 0
builtin_devices = 0

[[type]]
name = "MV-TEST"
kind = "counter"
parameter = [
  { number = 1, name = "Výrobce", text = "Morvik" },
  { number = 2, name = "Verze", value = 1.07, text = "1.07" },
  { number = 3, name = "Kanály", value = 4 },
  { number = 201, name = "Rozsah", value = 10 },
]
name_only = [
  { number = 4, name = "Sériové číslo" },
  { number = 202, name = "Offset" },
]
)";

constexpr int kNameOffset = 10000;

int numberOf(const mvsim::JournalEntry &entry) {
  return entry.operation == "Mv_Get_Info_DeviceType"
             ? std::stoi(entry.arg("number"))
             : 0;
}

// For each call of the journal, the parameter whose listing it belongs to
// (its value query and the name query right after it), else 0. A listing
// value query asks again for a number the probing step asked for already.
QList<int> listingParameters(const std::vector<mvsim::JournalEntry> &calls) {
  QList<int> parameters;
  QSet<int> probed;
  int previousListed = 0;
  for (const mvsim::JournalEntry &entry : calls) {
    const int number = numberOf(entry);
    int listed = 0;
    if (number > 0 && number <= kNameOffset && probed.contains(number))
      listed = number;
    else if (number > kNameOffset && number - kNameOffset == previousListed)
      listed = previousListed;
    if (number > 0 && number <= kNameOffset)
      probed.insert(number);
    parameters << listed;
    previousListed = number <= kNameOffset ? listed : 0;
  }
  return parameters;
}

QStringList memoLines(TForm1 &form) {
  auto *pages = control<QTabWidget>(&form, "PageControl1");
  if (pages->count() == 0)
    return {};
  return pages->widget(0)->findChild<QPlainTextEdit *>()->toPlainText().split(
      QLatin1Char('\n'));
}

} // namespace

class InfoDemoFaults : public QObject {
  Q_OBJECT

  QStringList baselineMemo;
  QMap<int, QString> lineOfParameter;
  int cases = 0;

private slots:
  void cleanupTestCase() {
    qInfo("infodemo fault sweep: %d (FormCreate, k) cases", cases);
  }

  void everyCallFails_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<int>("listed");
    ScriptedCard card(kCatalogue);
    QVERIFY2(card.configError().empty(), card.configError().c_str());
    TForm1 form;
    baselineMemo = memoLines(form);
    const auto journal = card.journal();
    const QStringList calls = faultsweep::callTexts(journal);
    const QList<int> listed = listingParameters(journal);
    for (int k = 1; k <= calls.size(); ++k) {
      if (listed[k - 1] != 0 && !lineOfParameter.contains(listed[k - 1]))
        lineOfParameter[listed[k - 1]] =
            baselineMemo[4 + lineOfParameter.size()];
      QTest::addRow("k=%d %s number %d%s", k, qPrintable(calls[k - 1]),
                    numberOf(journal[k - 1]), listed[k - 1] ? " (listing)" : "")
          << calls[k - 1] << listed[k - 1];
    }
  }

  void everyCallFails() {
    QFETCH(QString, failing);
    QFETCH(int, listed);
    ++cases;
    ScriptedCard card(kCatalogue);
    const SweptCall call = SweptCall::fromText(failing);
    faultsweep::fail(card, call);
    TForm1 form;

    QCOMPARE(faultsweep::resultOf(card.journal(), call),
             std::optional<int32_t>(MV_ERR_SIMULATED_FAULT));
    const QStringList lines = memoLines(form);
    if (call.operation == "Mv_Get_Number_Of_Types") {
      QVERIFY(lines.isEmpty());
    } else if (listed != 0) {
      QStringList expected = baselineMemo;
      QVERIFY(expected.removeOne(lineOfParameter.value(listed)));
      QCOMPARE(lines, expected);
    } else {
      // Ignored results: the listing may differ, but keeps its frame.
      QCOMPARE(lines.mid(0, 4), baselineMemo.mid(0, 4));
    }
  }
};

QTEST_MAIN(InfoDemoFaults)
#include "tst_faults_infodemo.moc"
