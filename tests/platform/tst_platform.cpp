// Library loading by bare name, sleep replacement and message boxes.
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QLineEdit>
#include <cstdio>
#include <cstring>

#include "Application.h"
#include "DriverErrorBox.h"
#include "EditText.h"
#include "FormFont.h"
#include "FormFontScope.h"
#include "LibraryLoader.h"
#include "MessageBox.h"
#include "MessageRecorder.h"
#include "RunProgram.h"
#include "Sleep.h"

namespace {

// Stand-ins for the library's error-text query.
int32_t writesTexts(int32_t code, char *caption, char *text) {
  // The accented letter takes two bytes in UTF-8, and the row using this function expects it back
  // as one character.
  std::strcpy(caption, "Chyba karty");
  std::snprintf(text, 64, "Kód %d", static_cast<int>(code));
  return 0;
}
// Both buffers stay as the caller prepared them, which must lead to the fallback caption and text.
int32_t writesNothing(int32_t, char *, char *) { return 0; }
int32_t writesEmptyTexts(int32_t, char *caption, char *text) {
  // Writing an empty string differs from writing nothing: the box then shows empty texts, and the
  // failing return value does not change that.
  caption[0] = text[0] = '\0';
  return -1;
}
int32_t writesEmptyCaption(int32_t, char *caption, char *) {
  // Only the caption is touched, to show that the fallback is decided separately for caption and
  // text.
  caption[0] = '\0';
  return 0;
}
// Fills both buffers of 1000 bytes without a terminator.
int32_t fillsWithoutTerminator(int32_t, char *caption, char *text) {
  // A caller must provide at least MV_ERROR_TEXT_SIZE bytes for each buffer, since this writes
  // that many whatever size the caller had in mind.
  std::memset(caption, 'c', MV_ERROR_TEXT_SIZE);
  std::memset(text, 't', MV_ERROR_TEXT_SIZE);
  return 0;
}

qsizetype threadCount() {
  return QDir(QStringLiteral("/proc/self/task"))
      .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
      .size();
}

} // namespace

class PlatformTest : public QObject {
  Q_OBJECT

private slots:
  void libraryFileNameFollowsTheLinuxConvention() {
    QCOMPARE(platform::libraryFileName("morvik_vez01"),
             std::string("libmorvik_vez01.so"));
  }

  void loadsTheCardLibraryByBareName() {
    platform::ModuleHandle module = platform::loadLibrary("morvik_vez01");
    // A failed load ends the slot here with the loader's own error text, so the lookups below have
    // a loaded module.
    QVERIFY2(module, platform::lastLoadError().c_str());
    QVERIFY(platform::findSymbol(module, "Mv_Init_Driver"));
    QVERIFY(!platform::findSymbol(module, "Mv_No_Such_Operation"));
    QVERIFY(platform::freeLibrary(module));
  }

  void refusesMissingLibrariesAndPaths() {
    QVERIFY(!platform::loadLibrary("no_such_library_anywhere"));
    QVERIFY(!platform::lastLoadError().empty());
    // The same library loads by bare name in the slot above, so it is the path in front that gets
    // this one refused.
    QVERIFY(!platform::loadLibrary("./morvik_vez01"));
    QVERIFY(!platform::loadLibrary(""));
    QVERIFY(!platform::findSymbol(nullptr, "Mv_Init_Driver"));
  }

  void sleepCanBeReplaced() {
    uint32_t asked = 0;
    // The replacement adds to a local variable by reference. It must be removed before the slot
    // returns, or a later Sleep would write to a variable that no longer exists.
    platform::setSleepFunction([&](uint32_t ms) { asked += ms; });
    platform::Sleep(100);
    platform::Sleep(250);
    platform::setSleepFunction({});
    QCOMPARE(asked, 350u);
  }

  void recorderSeesEveryBox() {
    // The recorder has to exist before the first box; otherwise a real dialog would open and wait
    // for a user.
    MessageRecorder recorder;
    QWidget owner;
    platform::messageBox(&owner, QStringLiteral("text"),
                         QStringLiteral("caption"),
                         platform::MB_OK | platform::MB_ICONERROR);
    platform::messageBox(nullptr, QStringLiteral("t2"), QStringLiteral("c2"),
                         platform::MB_OK);
    platform::showMessage(QStringLiteral("plain"));
    // The count is checked before the entries are read, because the lines below index 0 to 2.
    QCOMPARE(recorder.count(), size_t(3));
    QCOMPARE(recorder.messages()[0].owner, &owner);
    QVERIFY(recorder.messages()[0].hasErrorIcon());
    QCOMPARE(recorder.messages()[0].caption, QStringLiteral("caption"));
    QCOMPARE(recorder.messages()[1].owner, nullptr);
    QVERIFY(!recorder.messages()[1].hasErrorIcon());
    QCOMPARE(recorder.messages()[2].kind,
             platform::MessageRequest::Kind::Plain);
    QCOMPARE(recorder.messages()[2].text, QStringLiteral("plain"));
  }

  // A real box without owner: the other window keeps working while it is
  // open, and timers keep ticking.
  void ownerlessBoxDoesNotBlockOtherWindows() {
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("b"), &window);
    int clicks = 0;
    connect(button, &QPushButton::clicked, &window, [&] { ++clicks; });
    window.show();

    int ticks = 0;
    bool windowUsable = false;
    QTimer timer;
    timer.setInterval(10);
    // messageBox does not return while the box is open, so these ticks come from its nested event
    // loop. Tick 3 tests and clicks the other window, and tick 5 closes the box, which lets the
    // call return. Each number comes up once, so exactly one click is expected.
    connect(&timer, &QTimer::timeout, &window, [&] {
      ++ticks;
      if (ticks == 3) {
        windowUsable =
            QApplication::activeModalWidget() == nullptr && button->isEnabled();
        button->click();
      }
      if (ticks == 5) {
        // messageBox hands out no pointer to its box, so it is looked up by type among the
        // top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets()) {
          if (auto *box = qobject_cast<QMessageBox *>(w))
            box->accept();
        }
      }
    });
    timer.start();
    platform::messageBox(nullptr, QStringLiteral("text"),
                         QStringLiteral("caption"), platform::MB_OK);
    timer.stop();
    QVERIFY(ticks >= 5);
    QVERIFY(windowUsable);
    QCOMPARE(clicks, 1);
  }

  void driverErrorBoxShowsTheLibrarysTexts_data() {
    // Function pointers travel as void *, a type Qt's meta-type system knows, and the test slot
    // casts them back before the call.
    QTest::addColumn<void *>("query");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const QString fallbackText =
        QStringLiteral("Knihovna nepopsala chybu s kódem -7.");
    QTest::newRow("library texts")
        << reinterpret_cast<void *>(&writesTexts) << 1000
        << QStringLiteral("Chyba karty") << QStringLiteral("Kód -7");
    QTest::newRow("nothing written")
        << reinterpret_cast<void *>(&writesNothing) << 1000
        << QStringLiteral("Chyba") << fallbackText;
    QTest::newRow("empty texts written, failed query")
        << reinterpret_cast<void *>(&writesEmptyTexts) << 1001 << QString()
        << QString();
    QTest::newRow("empty caption written, text left alone")
        << reinterpret_cast<void *>(&writesEmptyCaption) << 1000 << QString()
        << fallbackText;
    QTest::newRow("library not loaded")
        << static_cast<void *>(nullptr) << 1000 << QStringLiteral("Chyba")
        << fallbackText;
    // The library fills 1000 bytes in both rows. With 1001 a byte remains for the terminator and
    // all 1000 characters appear; with 1000 the last byte is given up for it and 999 remain.
    QTest::newRow("unterminated, 1001 bytes")
        << reinterpret_cast<void *>(&fillsWithoutTerminator) << 1001
        << QString(1000, QLatin1Char('c')) << QString(1000, QLatin1Char('t'));
    QTest::newRow("unterminated, 1000 bytes")
        << reinterpret_cast<void *>(&fillsWithoutTerminator) << 1000
        << QString(999, QLatin1Char('c')) << QString(999, QLatin1Char('t'));
  }

  // One box with the error icon, the library's caption and text, and a
  // text that says something whatever the library wrote.
  void driverErrorBoxShowsTheLibrarysTexts() {
    QFETCH(void *, query);
    QFETCH(int, bufferSize);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    MessageRecorder recorder;
    QWidget owner;
    platform::showDriverError(&owner, -7,
                              reinterpret_cast<Mv_Get_ErrorMessage_fn>(query),
                              size_t(bufferSize));
    QCOMPARE(recorder.count(), size_t(1));
    const platform::MessageRequest &box = recorder.messages()[0];
    QCOMPARE(box.owner, &owner);
    QVERIFY(box.hasErrorIcon());
    QCOMPARE(box.kind, platform::MessageRequest::Kind::Box);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
  }

  // The real plain dialog, opened inside a click handler: until it is
  // closed, a second click on the window goes nowhere.
  void plainMessageBlocksTheWindow() {
    QWidget window;
    window.resize(200, 100);
    auto *button = new QPushButton(QStringLiteral("Nastav"), &window);
    // The fixed geometry makes the click point known without a layout. QRect::center gives (49,
    // 22), which is also the point in the window because the button is its direct child.
    button->setGeometry(10, 10, 80, 25);
    int clicks = 0;
    connect(button, &QPushButton::clicked, &window, [&] {
      ++clicks;
      platform::showMessage(QStringLiteral("Frekvence"));
    });
    window.show();
    // The clicks go to the native window, so it must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint centre = button->geometry().center();

    bool wasModal = false;
    // This is armed before the first click because that click opens the dialog in its handler and
    // comes back only after the dialog is closed. The closing timer inside is likewise armed
    // before the second click, which would block too if it opened another box.
    QTimer::singleShot(50, &window, [&] {
      QWidget *box = QApplication::activeModalWidget();
      wasModal = qobject_cast<QMessageBox *>(box) != nullptr;
      // Closes every box, also one that a wrongly delivered click opened.
      QTimer::singleShot(50, &window, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
          if (auto *box = qobject_cast<QMessageBox *>(w))
            box->accept();
        }
      });
      // The user clicks the window's button again, through the window
      // system as a real click comes.
      QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    });
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    QVERIFY(wasModal);
    // A second click that got through the modal dialog would make this 2.
    QCOMPARE(clicks, 1);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // A written field shows the beginning of its text, however long.
  void writtenFieldShowsItsBeginning() {
    QLineEdit edit;
    edit.resize(81, 21);
    edit.show();
    platform::setEditText(&edit, QStringLiteral("2046.50180664063"));
    QCOMPARE(edit.text(), QStringLiteral("2046.50180664063"));
    // QLineEdit::setText leaves the cursor at the end, which scrolls a long text in a narrow field
    // to its tail. The cursor at 0 brings the start into view.
    QCOMPARE(edit.cursorPosition(), 0);
    QVERIFY(!edit.hasSelectedText());
  }

  // The form font is the first installed family of its list, found also
  // where several foundries make the family ("Nimbus Sans [urw]").
  void formFontIsTheFirstInstalledFamily_data() {
    QTest::addColumn<platform::FormFontWidth>("width");
    QTest::addColumn<QString>("family");
    QTest::newRow("regular")
        << platform::FormFontWidth::Regular << QStringLiteral("Nimbus Sans");
    QTest::newRow("narrow") << platform::FormFontWidth::Narrow
                            << QStringLiteral("Nimbus Sans Narrow");
  }

  void formFontIsTheFirstInstalledFamily() {
    QFETCH(platform::FormFontWidth, width);
    QFETCH(QString, family);
    // Any of these families being installed could change which one formFont picks, so the row is
    // skipped. The list serves both widths and is not filtered by the row.
    for (const char *earlier :
         {"MS Sans Serif", "Arial", "Liberation Sans", "Arimo",
          "Liberation Sans Narrow", "Arial Narrow"})
      if (QFontDatabase::hasFamily(QString::fromLatin1(earlier)))
        QSKIP("a family the list prefers is installed");
    if (!QFontDatabase::hasFamily(family))
      QSKIP("fonts-urw-base35 is not installed");
    const QFont font = platform::formFont(width);
    QCOMPARE(font.families(), QStringList{family});
    QCOMPARE(font.pixelSize(), 11);
    // AnyStretch means no stretch is asked for, so the narrow shape must come from the family
    // itself.
    QCOMPARE(font.stretch(), int(QFont::AnyStretch));
  }

  // While a form is built the application's font is the form font, so that
  // a line edit starts in it; afterwards the window keeps the form font and
  // a widget of its own, such as a message box, gets the application's.
  void formFontScopeLendsTheApplicationTheFormFont() {
    const QFont before = QApplication::font();
    QWidget window;
    {
      const platform::FormFontScope scope(&window);
      QCOMPARE(QApplication::font(), window.font());
      QLineEdit edit(&window);
      QCOMPARE(edit.font(), platform::formFont());
    }
    QCOMPARE(window.font(), platform::formFont());
    QCOMPARE(QApplication::font(), before);
    const QLabel ownWindow;
    QCOMPARE(ownWindow.font(), before);
  }

  // The fonts a desktop theme sets for a class of widget (message boxes,
  // menus, tool tips) outlast a form built in the scope: setting the
  // application's font without a class name would make Qt forget them.
  void formFontScopeKeepsTheThemesClassFonts() {
    QFont themed(QStringLiteral("DejaVu Sans"));
    themed.setPixelSize(17);
    const char *const classes[] = {"QMessageBox", "QMenu", "QTipLabel"};
    for (const char *name : classes)
      QApplication::setFont(themed, name);
    {
      QWidget window;
      const platform::FormFontScope scope(&window);
      QLineEdit edit(&window);
      QCOMPARE(edit.font(), platform::formFont());
    }
    for (const char *name : classes)
      QCOMPARE(QApplication::font(name), themed);
    QMessageBox box;
    box.ensurePolished(); // as when it is shown
    QCOMPARE(box.font().pixelSize(), 17);
    for (const char *name : classes)
      QApplication::setFont(QApplication::font(), name);
  }

  // A tall group box is drawn from an image whose rows Qt's raster engine
  // fills in slices on its thread pool: limited, the first paint starts
  // one thread for them instead of one for each core.
  void paintingStartsAtMostOneThread() {
    platform::limitPaintThreads();
    const qsizetype before = threadCount();
    QGroupBox box(QStringLiteral("Skupina"));
    box.resize(300, 900);
    box.grab();
    QVERIFY2(threadCount() <= before + 1,
             qPrintable(QStringLiteral("%1 threads before, %2 after")
                            .arg(before)
                            .arg(threadCount())));
  }

  void terminateRequestIsRemembered() {
    // The request is a process-wide flag. Clearing it first makes the check independent of earlier
    // slots, and clearing it at the end keeps it from reaching later ones.
    platform::clearTerminateRequest();
    QVERIFY(!platform::terminateRequested());
    platform::requestTerminate();
    QVERIFY(platform::terminateRequested());
    platform::clearTerminateRequest();
  }
};

// Widgets and fonts need a QApplication, which this main creates before the slots run.
QTEST_MAIN(PlatformTest)
#include "tst_platform.moc"
