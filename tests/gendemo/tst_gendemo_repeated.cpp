// Repeated waveform generation: the sample table, the configuration that
// hands it to the card, start and stop, and every failure on the way.
#include <algorithm>

#include "GendemoTest.h"
#include "MessageRecorder.h"
#include "SampleMath.h"

using platform::MB_ICONERROR;
using platform::MB_OK;

namespace {

// Every output operation succeeds without the card doing anything; the
// accepted count and the status polls come from overrides.
void scriptOutput(ScriptedCard &card, int64_t accepted,
                  std::vector<int64_t> statuses) {
  // The polls also succeed by default, so a test that lists no statuses still gets answers; the
  // overrides below only replace the output values.
  succeedAlways(card, {"Mv_Config_Generating", "Mv_Config_Timing_Generating",
                       "Mv_Config_Generating_Mode", "Mv_Set_Buffer_Data",
                       "Mv_Get_Generating_Status", "Mv_Start_Generating",
                       "Mv_Stop_Generating"});
  // Call number 0 stands for every call, while single calls are numbered from 1, hence the i + 1
  // below. With statuses {70000, 131072}, poll 1 reports 70000 and poll 2 reports 131072.
  card.override("Mv_Set_Buffer_Data", 0, "outAccepted", accepted);
  for (size_t i = 0; i < statuses.size(); ++i)
    card.override("Mv_Get_Generating_Status", uint32_t(i + 1), "outValue",
                  statuses[i]);
}

// The samples of the last hand-over, copied on their way to the library.
std::vector<uint32_t> &handedSamples() {
  // One vector serves the whole program, because the plain function that fills it has no object to
  // keep it in. It outlives each test, so copyHandOvers() empties it.
  static std::vector<uint32_t> samples;
  return samples;
}

// The entry that copyingSetBufferData() forwards to. It is null until copyHandOvers() has run.
Mv_Set_Buffer_Data_fn cardSetBufferData = nullptr;

// Stands in the driver table in place of the library's entry, so its signature has to match
// Mv_Set_Buffer_Data_fn. The card still gets the call and still decides the accepted count and the
// result.
int32_t copyingSetBufferData(int32_t h, const uint32_t *samples, uint32_t count,
                             uint32_t *accepted) {
  // assign() replaces what was there, so a second hand-over leaves no samples of the first.
  handedSamples().assign(samples, samples + count);
  return cardSetBufferData(h, samples, count, accepted);
}

// The old address is saved before it is replaced. Called twice on the same table, this would save
// copyingSetBufferData() as its own target, and the next hand-over would recurse without end.
void copyHandOvers() {
  cardSetBufferData = DriverEntryTable.Mv_Set_Buffer_Data.address;
  DriverEntryTable.Mv_Set_Buffer_Data.address = copyingSetBufferData;
  handedSamples().clear();
}

// The buttons enabled in state 1. QStringList compares in order, so the names stand in the order
// enabledButtons() returns them.
const QStringList kPreparedButtons{"ConfigureCircleGenerate",
                                   "StartCircleGenerate", "StopCircleGenerate"};

} // namespace

// Each test scripts the card, opens a window, clicks its buttons and then checks the driver calls
// in the journal, the recorded boxes and the control state. Tests that reach the wait for the card
// also hold a VirtualSleep.
class RepeatedTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs this after every test function and every data row, so a window left open is
  // reported against the test that left it.
  void cleanup() { QVERIFY(visibleTopLevels().isEmpty()); }

  void tableFollowsTheFormula() {
    QCOMPARE(repeatedTableValue(0), 2047u);
    QCOMPARE(repeatedTableValue(1), 2111u);
    QCOMPARE(repeatedTableValue(2), 2175u);
    // One below the table's maximum of 4094, so sample 50 does not hold the highest value.
    QCOMPARE(repeatedTableValue(50), 4093u);
    // fillRepeatedTable() gets only a bare pointer, so the vector must have its full length
    // beforehand.
    std::vector<uint32_t> table(kRepeatedTableLength);
    fillRepeatedTable(table.data());
    const auto [low, high] = std::minmax_element(table.begin(), table.end());
    QCOMPARE(*low, 0u);
    QCOMPARE(*high, 4094u);
  }

  void configureHandsTheTableOverAndWaits() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    // 70000 is short of the 131072 accepted, so the first poll keeps the wait going and the second
    // ends it.
    scriptOutput(card, 131072, {70000, 131072});
    auto window = openWindow();
    // Drops the calls made while the window opened, so the exact list below holds only those of
    // the click.
    card.clearJournal();
    copyHandOvers();
    // -1 is no state the test expects, so a callback that never ran cannot pass for state 0.
    int32_t stateWhileBoxOpen = -1;
    boxes.setWhileOpen([&](const platform::MessageRequest &) {
      stateWhileBoxOpen = window->controlState();
    });

    click(window.get(), "ConfigureCircleGenerate");

    QCOMPARE(
        operationsOf(card),
        QStringList({"Mv_Config_Generating", "Mv_Config_Timing_Generating",
                     "Mv_Config_Generating_Mode", "Mv_Set_Buffer_Data",
                     "Mv_Get_Generating_Status", "Mv_Get_Generating_Status"}));
    const std::string h = std::to_string(DriverHandle);
    const auto channel = card.calls("Mv_Config_Generating")[0];
    QCOMPARE(channel.args, mvsim::NamedValues({{"h", h},
                                               {"channel", "0"},
                                               {"range", "0"},
                                               {"sourceChannel", "0"},
                                               {"enable", "1"}}));
    const auto timing = card.calls("Mv_Config_Timing_Generating")[0];
    QCOMPARE(timing.arg("rate"), std::string("200"));
    QCOMPARE(timing.arg("reserved"), std::string("0"));
    const auto mode = card.calls("Mv_Config_Generating_Mode")[0];
    QCOMPARE(mode.args,
             mvsim::NamedValues(
                 {{"h", h}, {"mode", "2"}, {"repeat", "1"}, {"trigger", "0"}}));
    QCOMPARE(card.calls("Mv_Set_Buffer_Data")[0].arg("count"),
             std::string("131072"));
    // The exact call list above already proved there are two polls, so this loop cannot pass by
    // being empty.
    for (const auto &poll : card.calls("Mv_Get_Generating_Status"))
      QCOMPARE(poll.arg("selector"), std::string("2"));
    // Each poll costs 100 ms, including the one that finds all the data taken: 2 x 100 = 200.
    QCOMPARE(sleep.sleptMs(), uint64_t(200));

    std::vector<uint32_t> table(kRepeatedTableLength);
    fillRepeatedTable(table.data());
    QVERIFY(handedSamples() == table);

    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text, QStringLiteral("131072"));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("131072"));
    QCOMPARE(boxes.messages()[0].flags, unsigned(MB_OK));
    QCOMPARE(boxes.messages()[0].owner, nullptr);
    // The state moves only once the report box is closed.
    QCOMPARE(stateWhileBoxOpen, 0);
    QCOMPARE(window->controlState(), 1);
    QCOMPARE(enabledButtons(window.get()), kPreparedButtons);
    window->close();
  }

  void nothingAcceptedNeedsNoWait() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    // The wait lasts until the status reaches the accepted count; with 0 accepted there is nothing
    // to wait for, so no statuses are scripted.
    scriptOutput(card, 0, {});
    auto window = openWindow();
    card.clearJournal();

    click(window.get(), "ConfigureCircleGenerate");
    QVERIFY(card.calls("Mv_Get_Generating_Status").empty());
    QCOMPARE(sleep.sleptMs(), uint64_t(0));
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text, QStringLiteral("0"));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("0"));
    // An accepted count of 0 is reported like any other and still leads to the prepared state.
    QCOMPARE(window->controlState(), 1);
    window->close();
  }

  void startAndStopMoveBetweenStates() {
    ScriptedCard card;
    MessageRecorder boxes;
    // Accepting 0 samples skips the polling, so this test needs no VirtualSleep.
    scriptOutput(card, 0, {});
    auto window = openWindow();
    click(window.get(), "ConfigureCircleGenerate");
    card.clearJournal();

    click(window.get(), "StartCircleGenerate");
    QCOMPARE(window->controlState(), 2);
    QCOMPARE(enabledButtons(window.get()), QStringList{"StopCircleGenerate"});
    click(window.get(), "StopCircleGenerate");
    QCOMPARE(window->controlState(), 1);
    QCOMPARE(enabledButtons(window.get()), kPreparedButtons);
    // Stop before any start drops the prepared data.
    click(window.get(), "StopCircleGenerate");
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(
        enabledButtons(window.get()),
        QStringList({"ConfigureCircleGenerate", "GenerateMeasureContinual"}));
    // Both stops reach the card, even the one with nothing running.
    QCOMPARE(operationsOf(card),
             QStringList({"Mv_Start_Generating", "Mv_Stop_Generating",
                          "Mv_Stop_Generating"}));
    QCOMPARE(boxes.count(), size_t(1)); // the report of the configuration
    window->close();
  }

  // Qt Test runs the test once per row: the state to start from, the button to click, the
  // operation that fails, and which call of it fails, counted from 1.
  void failureLeavesEverythingAsItWas_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("call");
    const QString configure = QStringLiteral("ConfigureCircleGenerate");
    QTest::newRow("channel")
        << 0 << configure << QStringLiteral("Mv_Config_Generating") << 1;
    QTest::newRow("timing")
        << 0 << configure << QStringLiteral("Mv_Config_Timing_Generating") << 1;
    QTest::newRow("mode") << 0 << configure
                          << QStringLiteral("Mv_Config_Generating_Mode") << 1;
    QTest::newRow("data") << 0 << configure
                          << QStringLiteral("Mv_Set_Buffer_Data") << 1;
    QTest::newRow("first poll")
        << 0 << configure << QStringLiteral("Mv_Get_Generating_Status") << 1;
    // Reached only because the first poll answers 70000, short of the accepted 131072.
    QTest::newRow("second poll")
        << 0 << configure << QStringLiteral("Mv_Get_Generating_Status") << 2;
    // A failed reconfiguration must stay in state 1 and not fall back to 0.
    QTest::newRow("configure again")
        << 1 << configure << QStringLiteral("Mv_Config_Generating") << 1;
    QTest::newRow("start") << 1 << QStringLiteral("StartCircleGenerate")
                           << QStringLiteral("Mv_Start_Generating") << 1;
    QTest::newRow("stop prepared") << 1 << QStringLiteral("StopCircleGenerate")
                                   << QStringLiteral("Mv_Stop_Generating") << 1;
    QTest::newRow("stop running") << 2 << QStringLiteral("StopCircleGenerate")
                                  << QStringLiteral("Mv_Stop_Generating") << 1;
  }

  void failureLeavesEverythingAsItWas() {
    QFETCH(int, state);
    QFETCH(QString, button);
    QFETCH(QString, operation);
    QFETCH(int, call);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    // Reaching the state never calls the failing operation, so the rule
    // counts only the calls of the handler under test.
    card.fail(operation.toStdString(), call, MV_ERR_SAMPLE_RANGE);
    scriptOutput(card, 131072, {70000, 131072});
    auto window = openWindow();
    // The state is set directly, not by clicks, so no box or driver call precedes the handler
    // under test. State 2 is entered through state 1, as the buttons would do it.
    if (state >= 1)
      window->SetControlState(1);
    if (state == 2)
      window->SetControlState(2);
    const QStringList buttonsBefore = enabledButtons(window.get());
    card.clearJournal();

    click(window.get(), qPrintable(button));

    // Just the error box: a failed configuration must not show the accepted count as well.
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba dat"));
    QCOMPARE(
        boxes.messages()[0].text,
        QStringLiteral("Hodnota vzorku je mimo rozsah převodníku 0 až 4095."));
    QCOMPARE(window->controlState(), state);
    QCOMPARE(enabledButtons(window.get()), buttonsBefore);
    // The failing call was the handler's last.
    QCOMPARE(operationsOf(card).last(), operation);
    window->close();
  }

  void waitGivesUpAfterTenSeconds() {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    scriptOutput(card, 131072, {});
    // Every poll answers 1000, which never reaches 131072, so only the time limit can end the
    // wait.
    card.override("Mv_Get_Generating_Status", 0, "outValue", 1000);
    auto window = openWindow();
    card.clearJournal();

    click(window.get(), "ConfigureCircleGenerate");
    // 100 polls at 100 ms each make up the 10000 ms, which pass in virtual time only.
    QCOMPARE(card.calls("Mv_Get_Generating_Status").size(), size_t(100));
    QCOMPARE(sleep.sleptMs(), uint64_t(10000));
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba"));
    QCOMPARE(
        boxes.messages()[0].text,
        QStringLiteral(
            "Karta nepřevzala data do 10 s, generování nebylo připraveno."));
    QCOMPARE(boxes.messages()[0].flags, unsigned(MB_OK | MB_ICONERROR));
    // The card accepted the data, yet the window stays unprepared because the wait failed.
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(
        enabledButtons(window.get()),
        QStringList({"ConfigureCircleGenerate", "GenerateMeasureContinual"}));
    window->close();
  }
};

// Provides main() with the application object that the windows need. The moc output is included
// after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(RepeatedTest)
#include "tst_gendemo_repeated.moc"
