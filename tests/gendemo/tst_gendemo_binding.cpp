// Binding the driver library at run time. The binding state lives for the
// whole process and is never reset, so the cases run in this order: no
// library yet, a library that lacks names, then the card's library.
#include <QSet>
#include <QTest>

#include "DriverBinding.h"
#include "LibraryLoader.h"

class BindingTest : public QObject {
  Q_OBJECT

private slots:
  void absentLibraryLoadsNothing() {
    QCOMPARE(bindDriverLibraryNamed("gendemo_no_such_driver"), 1);
    QCOMPARE(DriverBoundMark, 0);
    QCOMPARE(DriverModule, nullptr);
    for (const DriverEntrySlot &slot : driverEntrySlots())
      QVERIFY2(!slot.address, slot.name);
    QCOMPARE(UnbindDriverLibrary(), 1);
  }

  void libraryLackingNamesLeavesTheirSlotsEmpty() {
    QCOMPARE(bindDriverLibraryNamed("gendemo_partial_driver"), 0);
    QCOMPARE(DriverBoundMark, kDriverBound);
    QVERIFY(DriverModule);
    QStringList filled;
    for (const DriverEntrySlot &slot : driverEntrySlots()) {
      if (slot.address)
        filled << QString::fromLatin1(slot.name);
    }
    QCOMPARE(filled, QStringList({"Mv_Close_Driver", "Mv_Get_ErrorMessage",
                                  "Mv_Init_Driver"}));
    QCOMPARE(UnbindDriverLibrary(), 0);
  }

  void cardLibraryFillsEverySlot() {
    QCOMPARE(BindDriverLibrary(), 0);
    const std::vector<DriverEntrySlot> entries = driverEntrySlots();
    QCOMPARE(entries.size(), size_t(51));
    QCOMPARE(entries.front().name, "Mv_Close_Driver");
    QCOMPARE(entries.back().name, "Mv_Set_Buffer_Data");
    QSet<QString> names;
    for (const DriverEntrySlot &slot : entries) {
      names.insert(QString::fromLatin1(slot.name));
      // Each slot holds the address exported under its own name.
      QCOMPARE(slot.address, platform::findSymbol(DriverModule, slot.name));
      QVERIFY2(slot.address, slot.name);
    }
    QCOMPARE(names.size(), 51);

    QCOMPARE(UnbindDriverLibrary(), 0);
    QCOMPARE(DriverBoundMark, kDriverBound);
  }

  // The loader gets the bare name and makes libmorvik_vez01.so of it: the
  // module is the one that loading that bare name yields.
  void loaderGetsTheBareName() {
    QCOMPARE(kDriverLibraryName, "morvik_vez01");
    QCOMPARE(BindDriverLibrary(), 0);
    platform::ModuleHandle byBareName = platform::loadLibrary("morvik_vez01");
    QCOMPARE(DriverModule, byBareName);
    platform::freeLibrary(byBareName);
    QCOMPARE(UnbindDriverLibrary(), 0);
  }
};

QTEST_GUILESS_MAIN(BindingTest)
#include "tst_gendemo_binding.moc"
