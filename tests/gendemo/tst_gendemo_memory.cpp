// Sample blocks that cannot be allocated. This test replaces the array forms
// of operator new and delete for its whole process, so that one chosen size
// can be made to fail; it therefore has an executable of its own.
#include <QCheckBox>
#include <atomic>
#include <cstdlib>
#include <new>

#include "GendemoTest.h"
#include "MessageRecorder.h"
#include "SampleMath.h"

namespace {
// Array allocations of exactly this many bytes fail (0: none do).
std::atomic<size_t> failingSize{0};

// malloc(0) may return null, which the callers would take for a failed allocation, so an empty
// request asks for one byte instead.
void *allocate(std::size_t size) { return std::malloc(size ? size : 1); }
} // namespace

// The throwing form does not look at failingSize. Only code that asks with std::nothrow can be
// made to fail, so an armed size never throws through Qt or the test itself.
void *operator new[](std::size_t size) {
  if (void *block = allocate(size))
    return block;
  throw std::bad_alloc();
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  // The match is on bytes, not elements, so a test has to arm the element count times
  // sizeof(uint32_t).
  if (size == failingSize.load())
    return nullptr;
  return allocate(size);
}

// Blocks from both forms of new above come from malloc, so each array delete has to end in free.
// Leaving one form unreplaced could pass such a block to a different allocator.
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept {
  std::free(block);
}

class MemoryTest : public QObject {
  Q_OBJECT

private slots:
  // Qt Test runs this after each data row, even when a check has returned early from the test, so
  // no armed size reaches the next row.
  void cleanup() {
    failingSize = 0;
    QVERIFY(visibleTopLevels().isEmpty());
  }

  void missingOutputBufferEndsTheStart_data() {
    // The second column is the state expected after the failed start: with input wanted as well,
    // the input part keeps running as 8; with output alone nothing runs and the state is 0.
    QTest::addColumn<bool>("measure");
    QTest::addColumn<int>("state");
    QTest::newRow("output") << false << 0;
    QTest::newRow("input and output") << true << 8;
  }

  void missingOutputBufferEndsTheStart() {
    QFETCH(bool, measure);
    QFETCH(int, state);
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    auto window = openWindow();
    control<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(measure);
    control<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);

    // The size is armed for the click alone, so the window and the recorders are built with every
    // allocation working.
    failingSize = kOutputBufferLength * sizeof(uint32_t);
    click(window.get(), "GenerateMeasureContinual");
    failingSize = 0;

    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].caption, QStringLiteral("Chyba"));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Nedostatek paměti pro výstupní buffer, generování "
                            "nebylo spuštěno."));
    QVERIFY(boxes.messages()[0].hasErrorIcon());
    QCOMPARE(window->outputBuffer(), nullptr);
    // An empty list shows that the buffer is obtained before the first output operation, so the
    // card is left unconfigured when memory runs out.
    QVERIFY(card.calls("Mv_Config_Generating").empty());
    QCOMPARE(window->controlState(), state);
    QVERIFY(!timer(window.get(), "TimerGenerateData")->isActive());

    // With memory to spare the next start runs.
    if (state != 0)
      click(window.get(), "StopContinual");
    click(window.get(), "GenerateMeasureContinual");
    QVERIFY(window->outputBuffer());
    // With input the full state is 12, the 8 left by the failed start plus 4 for output; without
    // input it is 4.
    QCOMPARE(window->controlState(), measure ? 12 : 4);
    window->close();
  }

  void missingTableEndsTheConfiguration() {
    ScriptedCard card;
    MessageRecorder boxes;
    auto window = openWindow();
    card.clearJournal();

    failingSize = kRepeatedTableLength * sizeof(uint32_t);
    click(window.get(), "ConfigureCircleGenerate");
    failingSize = 0;

    QCOMPARE(boxes.count(), size_t(1));
    QCOMPARE(boxes.messages()[0].text,
             QStringLiteral("Nedostatek paměti pro tabulku vzorků, generování "
                            "nebylo připraveno."));
    // The journal ends after the timing, so the table is allocated between that call and
    // Mv_Config_Generating_Mode, and no samples are handed over.
    QCOMPARE(operationsOf(card), QStringList({"Mv_Config_Generating",
                                              "Mv_Config_Timing_Generating"}));
    QCOMPARE(window->controlState(), 0);
    window->close();
  }
};

QTEST_MAIN(MemoryTest)
#include "tst_gendemo_memory.moc"
