// The main window of gendemo: repeated waveform output in the upper group,
// continuous generation and acquisition in the lower group. Every library
// call goes through the entry table that the window binds when it is
// created.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "DriverGateway.h"

class QTimer;

namespace Ui {
class TExample;
}

class TExample : public QWidget {
  Q_OBJECT

public:
  using BindFunction = int32_t (*)();

  explicit TExample(QWidget *parent = nullptr);
  // Binds the driver library with `bind` in place of BindDriverLibrary;
  // tests use it to open the window without the library or with a partial
  // one.
  explicit TExample(BindFunction bind, QWidget *parent = nullptr);
  ~TExample() override;

  // Window events.
  void FormCreate();
  void FormActivate();
  void FormClose();

  // Repeated waveform generation.
  void ConfigureCircleGenerateClick();
  void StartCircleGenerateClick();
  void StopCircleGenerateClick();

  // Continuous generation and acquisition.
  void GenerateMeasureContinualClick();
  void StopContinualClick();
  void TimerGenerateDataTimer();
  void OutputScanTimerTimer();
  void InputScanTimerTimer();
  void RefillOutputBuffer();

  // Shows the library's caption and text for an error code.
  void ShowDriverError(int32_t code);
  // Enables the operation buttons that the state code allows.
  void SetControlState(int32_t state);

  // Shows the average of a measured block; runs on the window's thread.
  void showChannelAverage(double average);

  // Read-only views of the window's data, for tests.
  int32_t controlState() const { return ControlState; }
  const uint32_t *outputBuffer() const { return OutputBuffer.get(); }
  uint64_t outputPosition() const { return OutputPosition; }

protected:
  bool event(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void createTimers();
  void runTimerTick(void (TExample::*handler)());
  // ShowDriverError that runs `afterClosed` once the box is closed.
  void reportDriverError(int32_t code,
                         const std::function<void()> &afterClosed);
  void connectHandlers();
  void stopTimers();

  // Waits until the card reports that it has taken `accepted` samples, at
  // most 10 s. False when the wait failed or gave up (shown to the user);
  // `status` holds the last value the card reported.
  bool waitUntilTaken(uint32_t accepted, uint32_t &status,
                      const char *timeoutText);

  bool configureInput();
  bool prepareAndStartOutput(double &rate);
  bool startInput();
  void keepOutputFed(double rate);
  // The output monitor's error box; see OutputScanTimerTimer.
  void showOutputMonitorError(int32_t code);

  std::unique_ptr<Ui::TExample> ui;
  QTimer *TimerGenerateData = nullptr;
  QTimer *OutputScanTimer = nullptr;
  QTimer *InputScanTimer = nullptr;

  int32_t ControlState = 0;
  std::unique_ptr<uint32_t[]> OutputBuffer;
  // Samples accepted since the last start with output. Unsigned 64-bit, so
  // that its remainder modulo the block length stays right for ever.
  uint64_t OutputPosition = 0;
  bool Measure_wanted = false;
  bool Generate_wanted = false;

  DriverGateway gateway_;
  BindFunction bind_;
  bool closed_ = false;
  // Set while a timer's handler runs: its boxes open after it.
  bool inTimerTick_ = false;
  // Set while an error box of the output monitor is open or due.
  bool outputMonitorBoxOpen_ = false;
  // The latest failure of the output monitor while its box was open.
  std::optional<int32_t> pendingOutputError_;
};

// The one window; set when the window is created, before its creation
// handler runs, and cleared when it is destroyed.
extern TExample *Example;
// The handle of the opened device "EXAM_GENERATE".
extern int32_t DriverHandle;

// Receives each block of measured samples from the library, possibly on the
// card's own thread, and passes the block's average to the window's thread.
void AcquisitionDataCallback(uint32_t first, uint32_t second,
                             const uint32_t *samples, uint32_t count);
