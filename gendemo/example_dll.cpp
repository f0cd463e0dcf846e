#include "example_dll.h"

#include <QCloseEvent>
#include <QEvent>
#include <QTimer>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

#include "Application.h"
#include "DriverErrorBox.h"
#include "EditText.h"
#include "FocusKeeper.h"
#include "FormFontScope.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "SampleMath.h"
#include "Sleep.h"
#include "ui_example_dll.h"

TExample *Example = nullptr;
int32_t DriverHandle = 0;

namespace {

using platform::MB_ICONERROR;
using platform::MB_OK;

constexpr char kDeviceName[] = "EXAM_GENERATE";

// Repeated generation plays the table at 200 samples per second; continuous
// mode runs output and input at 10000.
constexpr double kRepeatedRate = 200.0;
constexpr double kContinuousRate = 10000.0;
constexpr int kRefillPasses = 10;

// The card takes a hand-over into its memory within a fraction of a second;
// 100 polls 100 ms apart give it 10 s before the program gives up.
constexpr uint32_t kStatusPollMs = 100;
constexpr int kMaxStatusPolls = 100;

constexpr size_t kErrorTextSize = MV_ERROR_TEXT_SIZE;

const char kRepeatedTimeoutText[] =
    "Karta nepřevzala data do 10 s, generování nebylo připraveno.";
const char kContinuousTimeoutText[] =
    "Karta nepřevzala data do 10 s, generování nebylo spuštěno.";

// Guards Example against the card's thread: the data callback reads it
// while the window may be going away.
std::mutex &exampleLock() {
  static std::mutex lock;
  return lock;
}

// A sample block that the window owns; empty when memory is short.
std::unique_ptr<uint32_t[]> allocateSamples(size_t count) {
  return std::unique_ptr<uint32_t[]>(new (std::nothrow) uint32_t[count]);
}

// The refill period: 0.4 times the playing time of the ten blocks that one
// refill offers, kept within what a timer can take whatever rate the
// library reported.
int refillPeriodMs(double rate) {
  const double period = kBlockLength / rate * 1000 * 10 * 0.4;
  if (!(period >= 1.0))
    return 1;
  if (period >= std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(period);
}

} // namespace

TExample::TExample(QWidget *parent) : TExample(BindDriverLibrary, parent) {}

TExample::TExample(BindFunction bind, QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TExample>()),
      gateway_([this](int32_t code) { ShowDriverError(code); }), bind_(bind) {
  // The captions of this form only just fit the original font. Set first,
  // so that the controls are created in it rather than changed after.
  {
    const platform::FormFontScope formFont(this,
                                           platform::FormFontWidth::Narrow);
    ui->setupUi(this);
  }
  move(192, 107);
  createTimers();
  connectHandlers();
  {
    // Like the application's form creation, the window is known as Example
    // before its creation handler runs.
    std::lock_guard lock(exampleLock());
    Example = this;
  }
  FormCreate();
}

TExample::~TExample() {
  // From here on a block from the card's thread finds no window.
  std::lock_guard lock(exampleLock());
  if (Example == this)
    Example = nullptr;
}

void TExample::createTimers() {
  auto makeTimer = [this](const char *name, int interval) {
    auto *timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
  };
  TimerGenerateData = makeTimer("TimerGenerateData", 1000);
  // A coarse timer may fire up to 5 % off its interval, two seconds either
  // way of a 40960 ms refill period.
  TimerGenerateData->setTimerType(Qt::PreciseTimer);
  OutputScanTimer = makeTimer("OutputScanTimer", 200);
  InputScanTimer = makeTimer("InputScanTimer", 200);
}

void TExample::connectHandlers() {
  connect(ui->ConfigureCircleGenerate, &QPushButton::clicked, this,
          &TExample::ConfigureCircleGenerateClick);
  connect(ui->StartCircleGenerate, &QPushButton::clicked, this,
          &TExample::StartCircleGenerateClick);
  connect(ui->StopCircleGenerate, &QPushButton::clicked, this,
          &TExample::StopCircleGenerateClick);
  connect(ui->GenerateMeasureContinual, &QPushButton::clicked, this,
          &TExample::GenerateMeasureContinualClick);
  connect(ui->StopContinual, &QPushButton::clicked, this,
          &TExample::StopContinualClick);
  connect(TimerGenerateData, &QTimer::timeout, this,
          [this] { runTimerTick(&TExample::TimerGenerateDataTimer); });
  connect(OutputScanTimer, &QTimer::timeout, this,
          [this] { runTimerTick(&TExample::OutputScanTimerTimer); });
  connect(InputScanTimer, &QTimer::timeout, this,
          [this] { runTimerTick(&TExample::InputScanTimerTimer); });
}

// Qt delivers no tick to a timer whose handler is still running, and an
// ownerless box waits in an event loop of its own: a box opened inside a
// tick would hold that timer still until the user closes it, and the output
// would run dry. Boxes of a tick are therefore opened after the tick.
void TExample::runTimerTick(void (TExample::*handler)()) {
  const bool outer = inTimerTick_;
  inTimerTick_ = true;
  (this->*handler)();
  inTimerTick_ = outer;
}

void TExample::stopTimers() {
  InputScanTimer->stop();
  OutputScanTimer->stop();
  TimerGenerateData->stop();
}

// The activation handler runs whenever the window becomes active, and also
// when it is shown: without a window manager a window is never activated,
// and its buttons must still leave the design's all-enabled state.
bool TExample::event(QEvent *event) {
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
    FormActivate();
  return QWidget::event(event);
}

void TExample::closeEvent(QCloseEvent *event) {
  if (!closed_)
    FormClose();
  event->accept();
}

// ---- Library calls ----------------------------------------------------------

bool TExample::waitUntilTaken(uint32_t accepted, uint32_t &status,
                              const char *timeoutText) {
  status = 0;
  for (int polls = 0; status != accepted; ++polls) {
    if (polls == kMaxStatusPolls) {
      showGendemoError(QString::fromUtf8(timeoutText));
      return false;
    }
    if (!gateway_.succeeded(DriverEntryTable.Mv_Get_Generating_Status,
                            DriverHandle, int32_t(MV_GEN_STATUS_TAKEN),
                            &status))
      return false;
    platform::Sleep(kStatusPollMs);
  }
  return true;
}

// ---- Window life cycle
// --------------------------------------------------------

void TExample::FormCreate() {
  if (bind_() != 0) {
    platform::messageBox(nullptr, QStringLiteral("Špatně zavedená knihovna."),
                         QStringLiteral("Chyba!!"), MB_OK);
    return;
  }
  gateway_.setState(DriverGateway::LibraryState::Loaded);

  const std::optional<int32_t> code = gateway_.invoke(
      DriverEntryTable.Mv_Init_Driver, &DriverHandle, kDeviceName);
  if (!code) {
    // The library cannot open devices at all; canCall has said why.
    platform::requestTerminate(EXIT_FAILURE);
  } else if (*code != 0) {
    platform::messageBox(
        nullptr,
        QStringLiteral("Nenalezeno žádné aktivní zařízení s názvem "
                       "EXAM_GENERATE, použijte administrační program "
                       "[admin.exe]"),
        QStringLiteral("Chyba"), MB_OK | MB_ICONERROR);
    ShowDriverError(*code);
    platform::requestTerminate(EXIT_FAILURE);
  }
  ControlState = 0;
}

void TExample::FormActivate() { SetControlState(ControlState); }

void TExample::FormClose() {
  // Blocks that arrive from now on, and ticks of the timers, would reach a
  // window that is going away.
  closed_ = true;
  stopTimers();

  const std::optional<int32_t> code =
      gateway_.invoke(DriverEntryTable.Mv_Close_Driver, DriverHandle);
  if (!code)
    return;
  if (*code != 0) {
    // The device may still use the buffer, and the library stays loaded.
    ShowDriverError(*code);
    return;
  }
  OutputBuffer.reset();
  UnbindDriverLibrary();
  gateway_.setState(DriverGateway::LibraryState::Released);
}

void TExample::ShowDriverError(int32_t code) { reportDriverError(code, {}); }

void TExample::reportDriverError(int32_t code,
                                 const std::function<void()> &afterClosed) {
  // The texts are asked for now, while the library is certainly loaded.
  const platform::DriverErrorMessage message = platform::driverErrorMessage(
      code, gateway_.errorMessageQuery(), kErrorTextSize);
  if (!inTimerTick_) {
    platform::showDriverErrorBox(nullptr, message);
    if (afterClosed)
      afterClosed();
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, message, afterClosed] {
        // A window closed meanwhile has ended the program's work.
        if (!closed_)
          platform::showDriverErrorBox(nullptr, message);
        if (afterClosed)
          afterClosed();
      },
      Qt::QueuedConnection);
}

void TExample::SetControlState(int32_t state) {
  // A button that has the focus and gets disabled hands it on; a field
  // keeps the focus and its selection.
  platform::FocusKeeper focus(this, {ui->ConfigureCircleGenerate,
                                     ui->StartCircleGenerate,
                                     ui->StopCircleGenerate, ui->StopContinual,
                                     ui->GenerateMeasureContinual});
  ui->ConfigureCircleGenerate->setEnabled(false);
  ui->StartCircleGenerate->setEnabled(false);
  ui->StopCircleGenerate->setEnabled(false);
  ui->StopContinual->setEnabled(false);
  ui->GenerateMeasureContinual->setEnabled(false);

  ControlState = state;
  switch (ControlState) {
  case 0:
    ui->GenerateMeasureContinual->setEnabled(true);
    ui->ConfigureCircleGenerate->setEnabled(true);
    break;
  case 1:
    ui->StartCircleGenerate->setEnabled(true);
    ui->StopCircleGenerate->setEnabled(true);
    ui->ConfigureCircleGenerate->setEnabled(true);
    break;
  case 2:
    ui->StopCircleGenerate->setEnabled(true);
    break;
  case 4:
  case 8:
  case 12:
    ui->StopContinual->setEnabled(true);
    break;
  default:
    break;
  }
}

// ---- Repeated waveform generation -------------------------------------------

void TExample::ConfigureCircleGenerateClick() {
  for (int32_t c = 0; c != 1; ++c) {
    if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Generating, DriverHandle,
                            c, 0, c, 1))
      return;
  }
  double rate = kRepeatedRate;
  double reserved = 0.0;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Timing_Generating,
                          DriverHandle, &rate, &reserved))
    return;

  std::unique_ptr<uint32_t[]> table = allocateSamples(kRepeatedTableLength);
  if (!table) {
    showGendemoError(QStringLiteral(
        "Nedostatek paměti pro tabulku vzorků, generování nebylo připraveno."));
    return;
  }
  fillRepeatedTable(table.get());

  if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Generating_Mode,
                          DriverHandle, 2, 1, 0))
    return;
  uint32_t accepted = 0;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Set_Buffer_Data, DriverHandle,
                          static_cast<const uint32_t *>(table.get()),
                          kRepeatedTableLength, &accepted))
    return;
  // Samples the library did not accept are not offered again: the card
  // plays what it took.
  uint32_t status = 0;
  if (!waitUntilTaken(accepted, status, kRepeatedTimeoutText))
    return;

  const QString count = platform::unsignedDecimalText(status);
  platform::messageBox(nullptr, count, count, MB_OK);
  SetControlState(1);
}

void TExample::StartCircleGenerateClick() {
  if (gateway_.succeeded(DriverEntryTable.Mv_Start_Generating, DriverHandle))
    SetControlState(2);
}

void TExample::StopCircleGenerateClick() {
  if (!gateway_.succeeded(DriverEntryTable.Mv_Stop_Generating, DriverHandle))
    return;
  // Stopped output can be started again; stopping before any start drops
  // the prepared data.
  SetControlState(ControlState == 2 ? 1 : 0);
}

// ---- Continuous generation and acquisition ----------------------------------

void TExample::GenerateMeasureContinualClick() {
  // Stop acts on what this start set up, whatever the boxes show later.
  Measure_wanted = ui->ChMeasure_wanted->isChecked();
  Generate_wanted = ui->ChGenerate_wanted->isChecked();

  // The input is configured first, but started only once the output runs.
  if (Measure_wanted && !configureInput())
    return;
  double rate = kContinuousRate;
  if (Generate_wanted && !prepareAndStartOutput(rate))
    return;
  if (Measure_wanted && !startInput())
    return;
  if (Generate_wanted)
    keepOutputFed(rate);
}

bool TExample::configureInput() {
  for (int32_t c = 0; c != 1; ++c) {
    if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Acquisition,
                            DriverHandle, 0, 0, c, 1))
      return false;
  }
  double rate = kContinuousRate;
  double reserved = 0.0;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Timing_Acquisition,
                          DriverHandle, &rate, &reserved))
    return false;
  SetControlState(8);
  return true;
}

bool TExample::prepareAndStartOutput(double &rate) {
  OutputBuffer.reset();
  OutputBuffer = allocateSamples(kOutputBufferLength);
  if (!OutputBuffer) {
    showGendemoError(QStringLiteral(
        "Nedostatek paměti pro výstupní buffer, generování nebylo spuštěno."));
    return false;
  }
  for (int32_t c = 0; c != 1; ++c) {
    if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Generating, DriverHandle,
                            c, 0, c, 1))
      return false;
  }
  rate = kContinuousRate;
  double reserved = 0.0;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Timing_Generating,
                          DriverHandle, &rate, &reserved))
    return false;
  fillContinuousBuffer(OutputBuffer.get());
  if (!gateway_.succeeded(DriverEntryTable.Mv_Config_Generating_Mode,
                          DriverHandle, 2, 0, Measure_wanted ? 1 : 0))
    return false;

  OutputPosition = 0;
  uint32_t accepted = 0;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Set_Buffer_Data, DriverHandle,
                          static_cast<const uint32_t *>(OutputBuffer.get()),
                          kBlockLength, &accepted))
    return false;
  OutputPosition += accepted;

  uint32_t status = 0;
  if (!waitUntilTaken(accepted, status, kContinuousTimeoutText))
    return false;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Start_Generating, DriverHandle))
    return false;
  SetControlState(4);
  return true;
}

bool TExample::startInput() {
  if (!gateway_.succeeded(DriverEntryTable.Mv_Start_Acquisition, DriverHandle,
                          2))
    return false;
  if (!gateway_.succeeded(DriverEntryTable.Mv_Start_Buffer_Data_Request_Sync,
                          DriverHandle, &AcquisitionDataCallback, int32_t(-1),
                          kBlockLength, static_cast<void *>(Example)))
    return false;
  SetControlState(12);
  InputScanTimer->start();
  return true;
}

void TExample::keepOutputFed(double rate) {
  // The refill reports its own failures; the timers retry at every tick.
  RefillOutputBuffer();
  // A refill's error box lets the user close the window meanwhile; a closed
  // window starts no timer again.
  if (closed_)
    return;
  TimerGenerateData->setInterval(refillPeriodMs(rate));
  TimerGenerateData->start();
  OutputScanTimer->start();
}

void TExample::RefillOutputBuffer() {
  if (!OutputBuffer)
    return;
  // Each pass offers a whole block that begins where the samples taken so
  // far end; any such window lies inside the buffer's two blocks.
  for (int pass = 0; pass < kRefillPasses; ++pass) {
    const uint32_t start = static_cast<uint32_t>(OutputPosition % kBlockLength);
    uint32_t accepted = 0;
    if (!gateway_.succeeded(
            DriverEntryTable.Mv_Set_Buffer_Data, DriverHandle,
            static_cast<const uint32_t *>(OutputBuffer.get() + start),
            kBlockLength, &accepted))
      return;
    OutputPosition += accepted;
  }
}

void TExample::StopContinualClick() {
  stopTimers();
  // Every stop operation runs, also after one of them failed.
  if (Generate_wanted)
    gateway_.succeeded(DriverEntryTable.Mv_Stop_Generating, DriverHandle);
  if (Measure_wanted) {
    gateway_.succeeded(DriverEntryTable.Mv_Stop_Buffer_Data_Request,
                       DriverHandle);
    gateway_.succeeded(DriverEntryTable.Mv_Stop_Acquisition, DriverHandle);
  }
  SetControlState(0);
}

void TExample::TimerGenerateDataTimer() { RefillOutputBuffer(); }

void TExample::OutputScanTimerTimer() {
  uint32_t level = 0;
  const std::optional<int32_t> code =
      gateway_.invoke(DriverEntryTable.Mv_Get_Generating_Status, DriverHandle,
                      int32_t(MV_GEN_STATUS_BUFFER_LEVEL), &level);
  if (!code)
    return;
  if (*code == 0) {
    platform::setEditText(ui->OutputBufferText,
                          platform::unsignedDecimalText(level));
    return;
  }
  // One box at a time, a deliberate departure from a box for every failed
  // query: a lasting failure would stack five boxes a second without end
  // and make the window unusable. The queries go on meanwhile; the latest
  // failure that comes while a box is open gets its box once that one is
  // closed.
  if (outputMonitorBoxOpen_) {
    pendingOutputError_ = *code;
    return;
  }
  showOutputMonitorError(*code);
}

void TExample::showOutputMonitorError(int32_t code) {
  outputMonitorBoxOpen_ = true;
  reportDriverError(code, [this] {
    outputMonitorBoxOpen_ = false;
    if (const std::optional<int32_t> next =
            std::exchange(pendingOutputError_, std::nullopt);
        next && !closed_)
      showOutputMonitorError(*next);
  });
}

void TExample::InputScanTimerTimer() {
  // A failed query is not reported (it would repeat five times a second);
  // the field keeps the last value the library gave.
  uint32_t level = 0;
  const std::optional<int32_t> code = gateway_.invoke(
      DriverEntryTable.Mv_Get_Buffer_Status, DriverHandle, &level);
  if (code && *code == 0)
    platform::setEditText(ui->InputBufferText,
                          platform::unsignedDecimalText(level));
}

void TExample::showChannelAverage(double average) {
  if (closed_)
    return;
  platform::setEditText(ui->ChannelOutput,
                        platform::generalNumberText(average));
}

void AcquisitionDataCallback(uint32_t, uint32_t, const uint32_t *samples,
                             uint32_t count) {
  // A block without samples has no average; the field keeps its text.
  if (count == 0 || !samples)
    return;
  const double average = blockAverage(samples, count);

  // The card may call from its own thread: the text is set on the window's
  // thread, and only if the window still exists when the call arrives there.
  std::lock_guard lock(exampleLock());
  if (TExample *window = Example) {
    QMetaObject::invokeMethod(
        window, [window, average] { window->showChannelAverage(average); },
        Qt::QueuedConnection);
  }
}
