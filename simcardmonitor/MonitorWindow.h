// The monitor's window: the running programs that have the simulated card
// loaded, and for the chosen one, live, its analog output and input as
// oscilloscope traces, its buffer levels, its counters and interrupts, and
// its last library calls. It only reads the programs' segments.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>
#include <optional>

#include "RateMeter.h"
#include "SegmentDirectory.h"
#include "SegmentReader.h"
#include "TraceBuffer.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTableWidget;
class DeviceStatePanel;
class LevelPlot;
class PlugPanel;
class RecordingPanel;
class TracePlot;

class MonitorWindow : public QMainWindow {
  Q_OBJECT

public:
  // `folder` holds the segments; empty: the folder the cards use (see
  // simcard::SegmentFolder).
  explicit MonitorWindow(const QString &folder = QString(),
                         QWidget *parent = nullptr);
  ~MonitorWindow() override;

  // Looks for programs now (the window does so every second by itself).
  void scanProcesses();
  // Reads the chosen program now (the window does so at the display's pace).
  void refresh();
  // Chooses the program with this process id; false when it is not listed.
  bool choose(int pid);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QWidget *buildScope();
  QWidget *buildCounters();
  void chosenChanged();
  void openChosen(QListWidgetItem *item);
  void clearView();
  void applyScopeSettings();
  void tick();
  enum class Read { Samples, AllButCalls, Everything };
  void readChosen(Read what);
  void readFailed();
  void showDevices(const std::vector<SegmentReader::Device> &devices,
                   bool withCalls);
  void showStreams(int slot);
  void showSamples(int slot, SegmentReader::Stream stream, uint64_t &cursor,
                   TraceBuffer &buffer, TracePlot *plot);
  void showLevels(const monitorlayout::DeviceState &state);
  void showHistory(int slot, const monitorlayout::DeviceState &state);
  void showCounters(int slot);
  void showCalls();
  void showPlugs(const std::vector<SegmentReader::Device> &devices);
  void requestPlug(const QString &name, bool plugIn);
  void recordPorts();
  void setCounterCell(int row, int column, const QString &text);
  void showProblem(const QString &text);
  void showNotice(const QString &text);
  void updateProcessRows(const std::vector<SegmentDirectory::Entry> &entries);
  int rowOf(int pid) const;
  void chosenEnded();
  void fitScreen();
  void orderFocus();

  SegmentDirectory directory_;
  QListWidget *processes_ = nullptr;
  QComboBox *timeBase_ = nullptr;
  QComboBox *triggerMode_ = nullptr;
  QSpinBox *triggerLevel_ = nullptr;
  TracePlot *outputPlot_ = nullptr;
  TracePlot *inputPlot_ = nullptr;
  RecordingPanel *recordingPanel_ = nullptr;
  LevelPlot *levels_ = nullptr;
  QTableWidget *counters_ = nullptr;
  QLabel *interrupts_ = nullptr;
  QListWidget *calls_ = nullptr;
  DeviceStatePanel *deviceState_ = nullptr;
  PlugPanel *plug_ = nullptr;
  QLabel *problem_ = nullptr;
  QLabel *notice_ = nullptr; // a passing message beside the problem
  QTimer noticeTimer_;
  QTimer refreshTimer_;
  QTimer scanTimer_;
  QElapsedTimer clock_;
  int frame_ = 0;        // counts the timer's frames to the next full read
  QString frameProblem_; // the first problem of the read under way

  // The chosen program.
  std::unique_ptr<SegmentReader> reader_;
  int chosenPid_ = 0;
  bool everChosen_ = false;
  TraceBuffer output_;
  TraceBuffer input_;
  uint64_t outputCursor_ = 0;
  uint64_t inputCursor_ = 0;
  uint64_t callCursor_ = 0;
  int analogSlot_ = -1; // the device whose streams are drawn, as last read
  std::string analogName_;
  std::optional<monitorlayout::DeviceState> lastAnalog_;
  // The measured rates, from the card's own stamps.
  RateMeter irqRate_;
  std::array<RateMeter, monitorlayout::kCounters> counterRates_;
};
