// gendemo's window: opening and closing the device, the error box, the
// button states, and a window whose library is missing or incomplete.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <dlfcn.h>

#include "Application.h"
#include "GendemoTest.h"
#include "MessageRecorder.h"

using platform::MB_ICONERROR;
using platform::MB_OK;

namespace {

// Expected whole, word for word, from both enabled buttons and from closing the window when no
// library could be bound.
const QString kNotLoadedText = QStringLiteral(
    "Knihovna morvik_vez01 není zavedena, operaci nelze provést.");

// Handed to openWindow as the binding step. The test that uses it holds only while no library of
// this name can be found.
int32_t bindMissingLibrary() {
  return bindDriverLibraryNamed("gendemo_no_such_driver");
}

// The partial library opens and closes a device but has no Mv_Config_Generating. Its name here and
// the file name probed in partialLibraryLoaded must stay in step.
int32_t bindPartialLibrary() {
  return bindDriverLibraryNamed("gendemo_partial_driver");
}

// Whether the partial test library is still loaded in this process.
bool partialLibraryLoaded() {
  // RTLD_NOLOAD makes this a pure probe: dlopen returns a handle only if the library is already in
  // the process and never loads it itself.
  void *module = dlopen("libgendemo_partial_driver.so", RTLD_NOW | RTLD_NOLOAD);
  // A successful probe takes a reference of its own. Unless it is dropped, the library would stay
  // loaded and every later probe would answer true.
  if (module)
    dlclose(module);
  return module != nullptr;
}

// What the card's library writes for a code.
std::pair<QString, QString> libraryTexts(int32_t code) {
  // Both buffers start zeroed, so a call that writes nothing yields empty strings; the return code
  // is not looked at.
  char caption[MV_ERROR_TEXT_SIZE] = {};
  char text[MV_ERROR_TEXT_SIZE] = {};
  Mv_Get_ErrorMessage(code, caption, text);
  return {QString::fromUtf8(caption), QString::fromUtf8(text)};
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a _data slot supplies rows. Locals
// are destroyed in reverse order, so declaring the card and the recorder before the window keeps
// both alive until the window is gone. The two tests on the partial library use no ScriptedCard,
// because their calls go to that library instead.
class WindowTest : public QObject {
  Q_OBJECT

private slots:
  // Runs after each test and each data row, so a test must close or destroy its windows before it
  // returns. The terminate request outlives a window: left set by the failed open, it would break
  // the later check that a missing library does not end the application.
  void cleanup() {
    QVERIFY(visibleTopLevels().isEmpty());
    platform::clearTerminateRequest();
  }

  void startOpensTheDeviceAndOffersBothStarts() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();

    // The global Example points to the window while it exists and is null again once the window is
    // destroyed, which the last check confirms.
    QCOMPARE(Example, window.get());
    QCOMPARE(window->objectName(), QStringLiteral("Example"));
    QCOMPARE(window->windowTitle(),
             QStringLiteral("Využití knihovny pro zařízení EXAM_GENERATE"));
    QCOMPARE(boxes.count(), size_t(0));
    const auto opened = card.calls("Mv_Init_Driver");
    // QCOMPARE leaves the test on a mismatch, so the indexing below is reached only when there is
    // an entry to read.
    QCOMPARE(opened.size(), size_t(1));
    // The journal keeps arguments as text, strings with their quotes, hence the escaped quotes
    // here and std::to_string for the handle.
    QCOMPARE(opened[0].arg("deviceName"), std::string("\"EXAM_GENERATE\""));
    QCOMPARE(std::to_string(DriverHandle), opened[0].out("outHandle"));

    // The design enables every button; the first activation applies state 0.
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(
        enabledButtons(window.get()),
        QStringList({"ConfigureCircleGenerate", "GenerateMeasureContinual"}));
    // Only the first pair is spelled out; it fixes the element type for the bare braces after it.
    // Intervals are in milliseconds, so 200 means five ticks a second once a timer runs.
    for (auto [name, interval] : {std::pair{"TimerGenerateData", 1000},
                                  {"OutputScanTimer", 200},
                                  {"InputScanTimer", 200}}) {
      QVERIFY(!timer(window.get(), name)->isActive());
      QCOMPARE(timer(window.get(), name)->interval(), interval);
    }
    window.reset();
    QCOMPARE(Example, nullptr);
  }

  // Without a window manager a window is never activated; showing it
  // applies the state all the same.
  void showingAppliesTheStateBeforeAnyActivation() {
    ScriptedCard card;
    MessageRecorder boxes;
    // Built directly rather than through openWindow, so that the buttons can be looked at before
    // the window is first shown.
    TExample window;
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    // All five buttons are still enabled after construction; this proves that the later change
    // comes from showing.
    QCOMPARE(enabledButtons(&window).size(), 5);
    window.show();
    // Guards the premise: in an active window the activation handler could have applied the state
    // instead.
    QVERIFY(!window.isActiveWindow());
    QCOMPARE(
        enabledButtons(&window),
        QStringList({"ConfigureCircleGenerate", "GenerateMeasureContinual"}));
    window.close();
  }

  // Geometries are relative to the parent named in the same row, so the controls inside a group
  // box count from that box's corner.
  void formMatchesTheDesign_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    const QString window = QStringLiteral("Example");
    const QString upper = QStringLiteral("GroupBox5");
    const QString lower = QStringLiteral("GroupBox2");
    // Object names are plain Latin-1, while the captions hold Czech letters and have to be decoded
    // as UTF-8.
    auto row = [](const char *name, const QString &parent, QRect geometry,
                  const char *caption) {
      QTest::newRow(name) << QString::fromLatin1(name) << parent << geometry
                          << QString::fromUtf8(caption);
    };
    row("GroupBox5", window, {0, 0, 325, 89}, "Generování opakovaného signálu");
    row("ConfigureCircleGenerate", upper, {12, 20, 145, 25},
        "Nakonfiguruj a připrav data");
    row("StartCircleGenerate", upper, {12, 52, 69, 25}, "Start");
    row("StopCircleGenerate", upper, {88, 52, 69, 25}, "Stop");
    // An image label has no caption; the test reads a label with a pixmap as an empty string.
    row("Image1", upper, {268, 44, 57, 33}, "");
    row("GroupBox2", window, {0, 89, 325, 132},
        "Kontinuální generování a příjem dat");
    // The trailing space belongs to the caption, since the comparison is exact.
    row("ChMeasure_wanted", lower, {12, 16, 133, 17}, "Příjem odměřených dat ");
    row("ChGenerate_wanted", lower, {12, 56, 105, 17}, "Generování dat");
    row("GenerateMeasureContinual", lower, {12, 100, 73, 24}, "Start");
    row("StopContinual", lower, {92, 100, 69, 25}, "Stop");
    row("Label1", lower, {196, 16, 39, 13}, "Kanál 0:");
    row("ChannelOutput", lower, {244, 12, 81, 21}, "0");
    row("Label2", lower, {172, 40, 66, 13}, "Vstupní buffer");
    row("InputBufferText", lower, {244, 36, 81, 21}, "0");
    row("Label3", lower, {168, 64, 71, 13}, "Výstupní buffer");
    row("OutputBufferText", lower, {244, 60, 81, 21}, "0");
    row("Image2", lower, {268, 96, 57, 33}, "");
  }

  void formMatchesTheDesign() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // The two group boxes stacked fill the window exactly: both are 325 wide, and 89 + 132 = 221
    // high.
    QCOMPARE(window->size(), QSize(325, 221));

    // findChild searches the whole tree below the window, so finding the widget says nothing about
    // its place; the parent is compared separately.
    auto *widget = window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // The text is read according to the widget's kind. Push buttons and check boxes both go
    // through the QAbstractButton branch.
    QString shown;
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
      shown = button->text();
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
      shown = box->title();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
      shown = edit->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
      shown = label->pixmap().isNull() ? label->text() : QString();
    QCOMPARE(shown, caption);
    if (name.startsWith(QStringLiteral("Image"))) {
      // The pixmap is checked apart from the label holding it: 40 by 25 in a label of 57 by 33.
      const QPixmap bitmap = qobject_cast<QLabel *>(widget)->pixmap();
      QCOMPARE(bitmap.size(), QSize(40, 25));
      QVERIFY(bitmap.hasAlphaChannel());
    }
    window->close();
  }

  void tabOrderFollowsTheDesign() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // The focus chain is a ring, so the starting control only decides where the expected list
    // begins. The do-while records it before the loop tests for having come round.
    QWidget *first = control<QWidget>(window.get(), "StartCircleGenerate");
    QStringList order;
    QWidget *widget = first;
    do {
      // The chain also runs through widgets that Tab skips, such as labels. Disabled controls are
      // kept: StartCircleGenerate is listed although state 0 disables it.
      if (widget->focusPolicy() & Qt::TabFocus)
        order << widget->objectName();
      widget = widget->nextInFocusChain();
    } while (widget != first);
    QCOMPARE(order,
             QStringList({"StartCircleGenerate", "StopCircleGenerate",
                          "ConfigureCircleGenerate", "ChMeasure_wanted",
                          "ChGenerate_wanted", "GenerateMeasureContinual",
                          "StopContinual", "ChannelOutput", "OutputBufferText",
                          "InputBufferText"}));
    window->close();
  }

  void setControlStateEnablesByState_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("enabled");
    const QStringList continual{"StopContinual"};
    QTest::newRow("0") << 0
                       << QStringList{"ConfigureCircleGenerate",
                                      "GenerateMeasureContinual"};
    QTest::newRow("1") << 1
                       << QStringList{"ConfigureCircleGenerate",
                                      "StartCircleGenerate",
                                      "StopCircleGenerate"};
    QTest::newRow("2") << 2 << QStringList{"StopCircleGenerate"};
    QTest::newRow("4") << 4 << continual;
    QTest::newRow("8") << 8 << continual;
    // 12 is 4 + 8, and enables the same single button as either of them alone.
    QTest::newRow("12") << 12 << continual;
    // Values outside the table must disable every button, including sums such as 3 = 1 + 2 and 5 =
    // 1 + 4 whose parts are states themselves.
    for (int other : {3, 5, 16, -1})
      QTest::newRow(qPrintable(QString::number(other)))
          << other << QStringList{};
  }

  void setControlStateEnablesByState() {
    QFETCH(int, state);
    QFETCH(QStringList, enabled);
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // Opening leaves only two buttons enabled. Without enabling all of them first, a state that
    // failed to disable a button would go unnoticed: for state 1, StopContinual would already be
    // off.
    for (const char *name : kOperationButtons)
      control<QPushButton>(window.get(), name)->setEnabled(true);

    window->SetControlState(state);
    QCOMPARE(window->controlState(), state);
    QCOMPARE(enabledButtons(window.get()), enabled);
    window->close();
  }

  // A button pressed from the keyboard that disables itself hands the
  // focus to the next enabled control in tab order, selecting no text.
  void focusMovesOnWhenItsButtonIsDisabled_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("focused");
    QTest::newRow("continuous Stop") << 4 << QStringLiteral("StopContinual")
                                     << QStringLiteral("ChannelOutput");
    QTest::newRow("repeated Start")
        << 1 << QStringLiteral("StartCircleGenerate")
        << QStringLiteral("StopCircleGenerate");
    // StopCircleGenerate is enabled in states 1 and 2 alike, so the focus has no reason to leave
    // it.
    QTest::newRow("repeated Stop stays")
        << 2 << QStringLiteral("StopCircleGenerate")
        << QStringLiteral("StopCircleGenerate");
  }

  void focusMovesOnWhenItsButtonIsDisabled() {
    QFETCH(int, state);
    QFETCH(QString, pressed);
    QFETCH(QString, focused);
    ScriptedCard card;
    MessageRecorder boxes;
    // The state is set by hand without starting anything on the card, so both operations are
    // scripted to succeed; an error box would fail the count below.
    succeedAlways(card, {"Mv_Start_Generating", "Mv_Stop_Generating"});
    auto window = openWindow();
    // An empty field can have no selection, so the check at the end would prove nothing without
    // some text here.
    control<QLineEdit>(window.get(), "ChannelOutput")
        ->setText(QStringLiteral("2046.5"));
    window->SetControlState(state);
    auto *button = control<QPushButton>(window.get(), qPrintable(pressed));
    // The button must hold the focus before it is pressed, because disabling a button moves the
    // focus only if that button has it.
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);

    QCOMPARE(boxes.count(), size_t(0));
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    QCOMPARE(now->objectName(), focused);
    if (auto *edit = qobject_cast<QLineEdit *>(now))
      QVERIFY(!edit->hasSelectedText());
    window->close();
  }

  // Switching to another window and back leaves a field's focus and the
  // selection the user made in it as they were.
  void activationKeepsASelectionInAField() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    window->show();
    window->activateWindow();
    // Activation is granted by the window system asynchronously, so each switch is waited for
    // before the next step.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto *field = control<QLineEdit>(window.get(), "ChannelOutput");
    field->setText(QStringLiteral("2046"));
    // Focus given with the mouse reason does not select the text by itself; the selection under
    // test is the one made on the next line.
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Some window systems hand the focus back before the activation
    // reaches the window: its handler then runs with the field focused.
    window->FormActivate();

    QCOMPARE(QApplication::focusWidget(), field);
    QCOMPARE(field->selectedText(), QStringLiteral("2046"));
    QCOMPARE(boxes.count(), size_t(0));
    window->close();
  }

  void failedOpenReportsAndEndsTheApplication() {
    ScriptedCard card;
    // Scripted before the window exists, because constructing TExample already tries to open the
    // device.
    card.fail("Mv_Init_Driver", 0, MV_ERR_UNKNOWN_DEVICE);
    MessageRecorder boxes;
    TExample window;

    QVERIFY(platform::terminateRequested());
    // The order matters: first the fixed text naming the device, then the library's own
    // description of the error code.
    QCOMPARE(boxes.count(), size_t(2));
    const platform::MessageRequest &fixed = boxes.messages()[0];
    QCOMPARE(fixed.text,
             QStringLiteral("Nenalezeno žádné aktivní zařízení s názvem "
                            "EXAM_GENERATE, použijte administrační program "
                            "[admin.exe]"));
    QCOMPARE(fixed.caption, QStringLiteral("Chyba"));
    QCOMPARE(fixed.flags, unsigned(MB_OK | MB_ICONERROR));
    QCOMPARE(fixed.owner, nullptr);
    const auto [caption, text] = libraryTexts(MV_ERR_UNKNOWN_DEVICE);
    QCOMPARE(boxes.messages()[1].caption, caption);
    QCOMPARE(boxes.messages()[1].text, text);
    QCOMPARE(window.controlState(), 0);

    // The creation handler stores 0 whatever state the window was in.
    window.SetControlState(3);
    window.FormCreate();
    QCOMPARE(window.controlState(), 0);
    // No open succeeded, so there is no handle to close.
    QVERIFY(card.calls("Mv_Close_Driver").empty());
  }

  void driverErrorShowsWhatTheLibraryWrote_data() {
    QTest::addColumn<int>("code");
    // Qt Test checks a value against the type of its column, so the library's constants are
    // converted to int.
    QTest::newRow("invalid handle") << int(MV_ERR_INVALID_HANDLE);
    QTest::newRow("underrun") << int(MV_ERR_UNDERRUN);
    QTest::newRow("unknown to the library") << 123456;
    QTest::newRow("negative") << -7;
  }

  void driverErrorShowsWhatTheLibraryWrote() {
    QFETCH(int, code);
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // Drops what opening the window recorded, so the count below covers ShowDriverError alone.
    card.clearJournal();

    window->ShowDriverError(code);
    // Taken before libraryTexts, which makes the same call itself.
    const auto queries = card.calls("Mv_Get_ErrorMessage");
    QCOMPARE(queries.size(), size_t(1));
    QCOMPARE(queries[0].arg("code"), std::to_string(code));
    QCOMPARE(boxes.count(), size_t(1));
    const auto [caption, text] = libraryTexts(code);
    // Two empty strings would compare equal, so the texts must be non-empty for the comparisons
    // below to mean anything.
    QVERIFY(!caption.isEmpty() && !text.isEmpty());
    QCOMPARE(boxes.messages()[0].caption, caption);
    QCOMPARE(boxes.messages()[0].text, text);
    QCOMPARE(boxes.messages()[0].flags, unsigned(MB_OK | MB_ICONERROR));
    QCOMPARE(boxes.messages()[0].owner, nullptr);
    window->close();
  }

  void driverErrorWithoutTextsStillSaysSomething() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    // Scripted only after opening. With no texts from the library, the window falls back to its
    // own caption and a sentence carrying the code in decimal.
    card.fail("Mv_Get_ErrorMessage", 0, MV_ERR_UNKNOWN_CODE);

    window->ShowDriverError(13);
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba"));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Knihovna nepopsala chybu s kódem 13."));
    window->close();
  }

  // Closing calls nothing but Mv_Close_Driver; the buffer goes only once the
  // device is closed.
  void closeReleasesTheBufferAfterTheDevice_data() {
    QTest::addColumn<bool>("closeFails");
    QTest::newRow("device closed") << false;
    QTest::newRow("close fails") << true;
  }

  void closeReleasesTheBufferAfterTheDevice() {
    QFETCH(bool, closeFails);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    succeedAlways(card, {"Mv_Config_Generating", "Mv_Config_Timing_Generating",
                         "Mv_Config_Generating_Mode", "Mv_Set_Buffer_Data",
                         "Mv_Start_Generating", "Mv_Get_Generating_Status"});
    // The call succeeds but takes no samples; the window must still reach state 4 and hold its
    // buffer.
    card.override("Mv_Set_Buffer_Data", 0, "outAccepted", 0);
    auto window = openWindow();
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
    click(window.get(), "GenerateMeasureContinual");
    QCOMPARE(window->controlState(), 4);
    // Without a buffer at this point, the check after a successful close would pass without
    // showing any release.
    QVERIFY(window->outputBuffer());

    card.clearJournal();
    if (closeFails)
      card.fail("Mv_Close_Driver", 1);
    // Read before closing, so the comparison does not depend on what closing does to the global.
    const int32_t handle = DriverHandle;
    window->close();

    QVERIFY(!window->isVisible());
    QCOMPARE(operationsOf(card), QStringList{"Mv_Close_Driver"});
    QCOMPARE(card.calls("Mv_Close_Driver")[0].arg("h"), std::to_string(handle));
    // A failed close must keep the buffer, a successful one must release it. The window hides and
    // both timers stop in either case.
    QCOMPARE(window->outputBuffer() != nullptr, closeFails);
    QCOMPARE(boxes.count(), size_t(closeFails ? 1 : 0));
    QVERIFY(!timer(window.get(), "TimerGenerateData")->isActive());
    QVERIFY(!timer(window.get(), "OutputScanTimer")->isActive());
  }

  void windowWithoutTheLibraryReportsAndCloses() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow(bindMissingLibrary);

    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Špatně zavedená knihovna."));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba!!"));
    // This box carries no error icon, unlike the one for a failed open, and the application is not
    // asked to end.
    QCOMPARE(boxes.messages()[0].flags, unsigned(MB_OK));
    QCOMPARE(boxes.messages()[0].owner, nullptr);
    QVERIFY(!platform::terminateRequested());
    QCOMPARE(window->controlState(), 0);
    QCOMPARE(
        enabledButtons(window.get()),
        QStringList({"ConfigureCircleGenerate", "GenerateMeasureContinual"}));

    // Each enabled button and the closing say once that the library is
    // missing, and do nothing else.
    control<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(true);
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
    for (const char *button :
         {"ConfigureCircleGenerate", "GenerateMeasureContinual"}) {
      // Emptied for each button, so that a count of 1 means one box per click.
      boxes.clear();
      click(window.get(), button);
      QCOMPARE(boxes.count(), size_t(1));
      QCOMPARE(boxes.messages()[0].text, kNotLoadedText);
      QVERIFY(boxes.messages()[0].hasErrorIcon());
      QCOMPARE(window->controlState(), 0);
    }
    boxes.clear();
    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text, kNotLoadedText);
    // The scripted card is present but must stay untouched; an entry here would mean that a call
    // reached it around the missing binding.
    QVERIFY(card.journal().empty());
  }

  void missingOperationIsReportedNeverCalled() {
    MessageRecorder boxes;
    auto window = openWindow(bindPartialLibrary);
    // An incomplete library binds and opens its device without complaint; the gap is reported only
    // when the absent operation is needed.
    QCOMPARE(boxes.count(), size_t(0));

    click(window.get(), "ConfigureCircleGenerate");
    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Knihovna morvik_vez01 neobsahuje operaci "
                            "Mv_Config_Generating, operaci nelze provést."));
    QCOMPARE(window->controlState(), 0);

    // The device closes, so the library is handed back.
    window->close();
    // Still the one box from the click, so closing added none.
    QCOMPARE(boxes.count(), size_t(1));
    QVERIFY(!partialLibraryLoaded());
  }

  void failedCloseKeepsTheLibraryLoaded() {
    MessageRecorder boxes;
    auto window = openWindow(bindPartialLibrary);
    // The partial library closes only the handle it gave out.
    DriverHandle = 3;
    window->close();

    QVERIFY(!window->isVisible());
    QCOMPARE(boxes.count(), size_t(1));
    // Caption and text come from the partial library itself, so it was still bound when the failed
    // close was reported.
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Zkušební knihovna"));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Chyba zkušební knihovny."));
    QVERIFY(partialLibraryLoaded());
    // The window left the library loaded, so the test releases it by hand; otherwise it would stay
    // in the process after this test.
    QCOMPARE(UnbindDriverLibrary(), 0);
    QVERIFY(!partialLibraryLoaded());
  }
};

// QTEST_MAIN supplies the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(WindowTest)
#include "tst_gendemo_window.moc"
