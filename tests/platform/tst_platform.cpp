// Library loading by bare name, sleep replacement and message boxes.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Application.h"
#include "LibraryLoader.h"
#include "MessageBox.h"
#include "MessageRecorder.h"
#include "Sleep.h"

class PlatformTest : public QObject {
  Q_OBJECT

private slots:
  void libraryFileNameFollowsTheLinuxConvention() {
    QCOMPARE(platform::libraryFileName("morvik_vez01"),
             std::string("libmorvik_vez01.so"));
  }

  void loadsTheCardLibraryByBareName() {
    platform::ModuleHandle module = platform::loadLibrary("morvik_vez01");
    QVERIFY2(module, platform::lastLoadError().c_str());
    QVERIFY(platform::findSymbol(module, "Mv_Init_Driver"));
    QVERIFY(!platform::findSymbol(module, "Mv_No_Such_Operation"));
    QVERIFY(platform::freeLibrary(module));
  }

  void refusesMissingLibrariesAndPaths() {
    QVERIFY(!platform::loadLibrary("no_such_library_anywhere"));
    QVERIFY(!platform::lastLoadError().empty());
    QVERIFY(!platform::loadLibrary("./morvik_vez01"));
    QVERIFY(!platform::loadLibrary(""));
    QVERIFY(!platform::findSymbol(nullptr, "Mv_Init_Driver"));
  }

  void sleepCanBeReplaced() {
    uint32_t asked = 0;
    platform::setSleepFunction([&](uint32_t ms) { asked += ms; });
    platform::Sleep(100);
    platform::Sleep(250);
    platform::setSleepFunction({});
    QCOMPARE(asked, 350u);
  }

  void recorderSeesEveryBox() {
    MessageRecorder recorder;
    QWidget owner;
    platform::messageBox(&owner, QStringLiteral("text"), QStringLiteral("caption"),
                         platform::MB_OK | platform::MB_ICONERROR);
    platform::messageBox(nullptr, QStringLiteral("t2"), QStringLiteral("c2"),
                         platform::MB_OK);
    platform::showMessage(QStringLiteral("plain"));
    QCOMPARE(recorder.count(), size_t(3));
    QCOMPARE(recorder.messages()[0].owner, &owner);
    QVERIFY(recorder.messages()[0].hasErrorIcon());
    QCOMPARE(recorder.messages()[0].caption, QStringLiteral("caption"));
    QCOMPARE(recorder.messages()[1].owner, nullptr);
    QVERIFY(!recorder.messages()[1].hasErrorIcon());
    QCOMPARE(recorder.messages()[2].kind, platform::MessageRequest::Kind::Plain);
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
    connect(&timer, &QTimer::timeout, &window, [&] {
      ++ticks;
      if (ticks == 3) {
        windowUsable = QApplication::activeModalWidget() == nullptr &&
                       button->isEnabled();
        button->click();
      }
      if (ticks == 5) {
        for (QWidget *w : QApplication::topLevelWidgets()) {
          if (auto *box = qobject_cast<QMessageBox *>(w))
            box->accept();
        }
      }
    });
    timer.start();
    platform::messageBox(nullptr, QStringLiteral("text"), QStringLiteral("caption"),
                         platform::MB_OK);
    timer.stop();
    QVERIFY(ticks >= 5);
    QVERIFY(windowUsable);
    QCOMPARE(clicks, 1);
  }

  void terminateRequestIsRemembered() {
    platform::clearTerminateRequest();
    QVERIFY(!platform::terminateRequested());
    platform::requestTerminate();
    QVERIFY(platform::terminateRequested());
    platform::clearTerminateRequest();
  }
};

QTEST_MAIN(PlatformTest)
#include "tst_platform.moc"
