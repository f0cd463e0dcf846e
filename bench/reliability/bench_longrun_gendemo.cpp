// gendemo's continuous mode with both directions for 72 simulated hours:
// the output plays the program's table, the input reads it back and hands a
// block to the program every 10.24 s of card time, and the refill timer
// falls due every 40.96 s. Reports the real time it took and what went
// wrong on the way: underruns, input samples lost, output samples that did
// not follow the stream handed over, and error boxes.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "MessageRecorder.h"
#include "SampleMath.h"
#include "ScriptedCard.h"
#include "example_dll.h"

namespace {

template <class T> T *child(QWidget *window, const char *name) {
  return window->findChild<T *>(QString::fromLatin1(name));
}

// Each refill, the output must present the sample the stream has reached:
// element (played mod L) of one of the buffer's two blocks.
bool followsTheStream(const TExample &window) {
  const auto played = mvsim::outputState(DriverHandle)->played;
  const auto code = mvsim::outputCode(DriverHandle, 0);
  const uint32_t *buffer = window.outputBuffer();
  const uint64_t index = played % kBlockLength;
  return code &&
         (*code == buffer[index] || *code == buffer[index + kBlockLength]);
}

// state.range(0): simulated hours.
void BM_ContinuousModeBothWays(benchmark::State &state) {
  const int64_t hours = state.range(0);
  for (auto _ : state) {
    ScriptedCard card;
    MessageRecorder boxes;
    VirtualSleep sleep;
    auto window = std::make_unique<TExample>();
    window->show();
    child<QCheckBox>(window.get(), "ChMeasure_wanted")->setChecked(true);
    child<QCheckBox>(window.get(), "ChGenerate_wanted")->setChecked(true);
    child<QPushButton>(window.get(), "GenerateMeasureContinual")->click();

    const int64_t refillMs =
        child<QTimer>(window.get(), "TimerGenerateData")->interval();
    int64_t breaks = 0;
    int64_t refills = 0;
    for (int64_t now = refillMs; now <= hours * 3600 * 1000; now += refillMs) {
      card.advanceMs(double(refillMs));
      window->TimerGenerateDataTimer();
      window->OutputScanTimerTimer();
      window->InputScanTimerTimer();
      QCoreApplication::processEvents();
      breaks += followsTheStream(*window) ? 0 : 1;
      ++refills;
    }
    const auto output = mvsim::outputState(DriverHandle);
    const auto input = mvsim::inputState(DriverHandle);
    state.counters["refills"] = double(refills);
    state.counters["handed_over"] = double(window->outputPosition());
    state.counters["underruns"] = double(output->underruns);
    state.counters["stream_breaks"] = double(breaks);
    state.counters["blocks"] = double(input->blocksDelivered);
    state.counters["samples_lost"] = double(input->samplesLost);
    state.counters["boxes"] = double(boxes.count());
    state.counters["average"] =
        child<QLineEdit>(window.get(), "ChannelOutput")->text().toDouble();
    child<QPushButton>(window.get(), "StopContinual")->click();
    window->close();
  }
}
BENCHMARK(BM_ContinuousModeBothWays)
    ->Arg(1)
    ->Arg(72)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
