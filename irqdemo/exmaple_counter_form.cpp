/*
 * Runs the counter card from one window: it opens the device, configures three counters, starts
 * the interrupt worker and turns button clicks into driver calls. Driver results pass through
 * succeeded(), which reports a failure and lets a sequence stop there. The interrupt settings live
 * in IRQEnabled, GlobalIRQMask and CounterIRQMask; handlers change their own part and
 * ApplyIRQMask() sends the whole. DriverOpened marks a completed start-up and decides whether
 * FormClose() has anything to undo. The worker must end before the device closes, since it waits
 * on the same handle.
 */
#include "exmaple_counter_form.h"

#include <QCloseEvent>
#include <cstdlib>
#include <exception>

#include "AccessibleLabel.h"
#include "Application.h"
#include "DriverErrorBox.h"
#include "EditText.h"
#include "FormFontScope.h"
#include "MessageBox.h"
#include "NumberParse.h"
#include "NumberText.h"
#include "TWait_IRQ_thread.h"
#include "WindowPoster.h"
#include "morvik_vez01.h"
#include "ui_exmaple_counter_form.h"

namespace {

// Start-up configuration of each counter.
constexpr int32_t kStartRange = 100000;
constexpr int32_t kStartModeWord = 9;

// Low bits of the interrupt mask: comparator interrupts and bit 6 always,
// the timer interrupt when chosen (96 and 112).
constexpr int32_t kGlobalMaskWithoutTimer =
    MV_IRQ_COMPARATORS | MV_IRQ_RESERVED6;
constexpr int32_t kGlobalMaskWithTimer = kGlobalMaskWithoutTimer | MV_IRQ_TIMER;

// The comparators' parts of a counter's CounterIRQMask (1 and 16): the
// mask bits of counter 0's comparators, shifted down to bit 0.
constexpr int32_t kComparator0Wanted = MV_IRQ_CMP_FIRST >> MV_IRQ_CMP_SHIFT;
constexpr int32_t kComparator1Wanted = kComparator0Wanted << MV_IRQ_CMP_STRIDE;

constexpr double kLowestFrequency = 3.0;
constexpr double kHighestFrequency = 1000.0;

int32_t setParameter(int32_t counter, int32_t parameter, int32_t value) {
  return Mv_Set_Counter_Parameters(DriverHandle, counter, parameter, value);
}

} // namespace

TExample::TExample(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TExample>()) {
  // The font first: the controls are created in it, instead of each
  // being told of a new font and laid out again afterwards.
  {
    const platform::FormFontScope formFont(this);
    ui->setupUi(this);
  }
  // The form's designed place on the screen; uic sets only its size.
  move(349, 104);
  // The pointers exist only once setupUi() has run, and nameControls() as well as the Get and Set
  // handlers read them from here.
  columns_ = {{{ui->CNT0_Mode, ui->CNT0_SetReg, ui->CNT0_GetReg,
                ui->CMP00_SetReg, ui->CMP10_SetReg, ui->CMP00_IRQAllow,
                ui->CMP10_IRQAllow, ui->CNT0_Range},
               {ui->CNT1_Mode, ui->CNT1_SetReg, ui->CNT1_GetReg,
                ui->CMP01_SetReg, ui->CMP11_SetReg, ui->CMP01_IRQAllow,
                ui->CMP11_IRQAllow, ui->CNT1_Range},
               {ui->CNT2_Mode, ui->CNT2_SetReg, ui->CNT2_GetReg,
                ui->CMP02_SetReg, ui->CMP12_SetReg, ui->CMP02_IRQAllow,
                ui->CMP12_IRQAllow, ui->CNT2_Range}}};
  nameControls();
  connectHandlers();
  FormCreate();
}

// A window destroyed without being closed (the application ended some other
// way) still ends its worker and hands the device back.
TExample::~TExample() { FormClose(); }

void TExample::connectHandlers() {
  connect(ui->Get0, &QPushButton::clicked, this, &TExample::Get0Click);
  connect(ui->Get1, &QPushButton::clicked, this, &TExample::Get1Click);
  connect(ui->Get2, &QPushButton::clicked, this, &TExample::Get2Click);
  connect(ui->Set0, &QPushButton::clicked, this, &TExample::Set0Click);
  connect(ui->Set1, &QPushButton::clicked, this, &TExample::Set1Click);
  connect(ui->Set2, &QPushButton::clicked, this, &TExample::Set2Click);
  connect(ui->SetIRQ, &QPushButton::clicked, this, &TExample::SetIRQClick);
  connect(ui->DeleteInfoAboutIRQ, &QPushButton::clicked, this,
          &TExample::DeleteInfoAboutIRQClick);
}

// The row labels are shared by all columns, so each control's accessible name joins its row's
// label with its column's heading; otherwise the same name would be heard three times.
void TExample::nameControls() {
  const std::array<QLabel *, kCounterColumns> headings{ui->Panel7, ui->Panel8,
                                                       ui->Panel10};
  const std::array<std::array<QPushButton *, 2>, kCounterColumns> buttons{
      {{ui->Get0, ui->Set0}, {ui->Get1, ui->Set1}, {ui->Get2, ui->Set2}}};
  const auto row = [](const QLabel *label) { return label->text().trimmed(); };
  for (int counter = 0; counter < kCounterColumns; ++counter) {
    const CounterColumn &column = columns_[counter];
    // "Čítač 0." reads as "čítač 0" after the row's name.
    QString heading = row(headings[counter]);
    if (heading.endsWith(u'.'))
      heading.chop(1);
    const auto named = [&heading](const QString &what) {
      return QStringLiteral("%1, %2").arg(what, heading.toLower());
    };
    platform::relateLabel(column.mode, named(row(ui->Label3)));
    platform::relateLabel(column.preset, named(row(ui->Label4)));
    platform::relateLabel(column.value, named(row(ui->Label5)));
    platform::relateLabel(column.comparator0, named(row(ui->Label6)));
    platform::relateLabel(column.comparator1, named(row(ui->Label7)));
    platform::relateLabel(column.range, named(row(ui->Label9)));
    // The check boxes carry their own text, so that becomes the name and the row's label only the
    // description.
    for (QCheckBox *box : {column.comparator0IRQ, column.comparator1IRQ}) {
      box->setAccessibleName(named(box->text()));
      box->setAccessibleDescription(row(ui->Label2));
    }
    for (QPushButton *button : buttons[counter])
      button->setAccessibleName(named(button->text()));
  }
}

void TExample::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
}

void TExample::ShowDriverError(int32_t code) {
  platform::showDriverError(this, code, Mv_Get_ErrorMessage,
                            platform::kOwnedErrorBoxBufferSize);
}

// Turns a driver code into a bool so that calls can be chained with &&, the first failure ending
// the chain after its error box. Some callers ignore the result and want only the box.
bool TExample::succeeded(int32_t code) {
  if (code != 0)
    ShowDriverError(code);
  return code == 0;
}

void TExample::FormCreate() {
  IRQCount = 0;
  DriverOpened = false;
  const int32_t code = Mv_Init_Driver(&DriverHandle, "EXAM_COUNTER");
  // No device was opened on this path, so there is nothing to close: it reports the error, asks
  // the application to end and skips abandonStartUp().
  if (code != 0) {
    platform::messageBox(
        this,
        QStringLiteral("Pravděpodobně nenalezeno žádné aktivní zařízení s "
                       "názvem EXAM_COUNTER, použijte administrační program "
                       "[admin.exe]."),
        QStringLiteral("Chyba!"), platform::MB_OK | platform::MB_ICONERROR);
    ShowDriverError(code);
    platform::requestTerminate(EXIT_FAILURE);
    return;
  }

  // However the start-up ends, a device that did not come up complete is
  // closed again and the application ends.
  QString failure;
  // Start-up can fail by a driver code, which succeeded() has already shown, or by an exception.
  // Both leave DriverOpened false, which is what the check below relies on; failure holds text
  // only for a standard exception.
  try {
    startUp();
  } catch (const std::exception &e) {
    failure = QString::fromLocal8Bit(e.what());
  } catch (...) {
  }
  if (!DriverOpened) {
    abandonStartUp();
    if (!failure.isEmpty())
      platform::showMessage(failure);
  }
}

void TExample::startUp() {
  if (!configureCounters())
    return;
  IRQEnabled = 1;
  GlobalIRQMask = kGlobalMaskWithoutTimer;
  CounterIRQMask.fill(0);
  ApplyIRQMask();
  ui->GroupBox2->setEnabled(true);
  ui->GroupBox3->setEnabled(true);
  ui->IRQ_Allow->setChecked(true);
  ui->Timer_allow->setChecked(false);
  // The lambda holds a bare pointer to this form, so the worker must not outlive it; FormClose()
  // sees to that.
  WaitIRQThread = TWait_IRQ_thread::createRunning(
      platform::windowPoster(this),
      [this](const QString &line) { appendLogLine(line); });
  // Set last, so that an early return or an exception anywhere above still counts as a failed
  // start-up.
  DriverOpened = true;
}

// Stops at the first call that fails and leaves the clean-up to FormCreate(). The two save calls
// come once, after all counters have been set and started.
bool TExample::configureCounters() {
  if (!succeeded(setParameter(0, CNT_PAR_P12, 1)))
    return false;
  for (int32_t c = 0; c < kCounterColumns; ++c) {
    if (!succeeded(setParameter(c, CNT_PAR_RANGE, kStartRange)) ||
        !succeeded(setParameter(c, CNT_PAR_MODE, kStartModeWord)) ||
        !succeeded(Mv_Start_Counter(DriverHandle, c)) ||
        !succeeded(setParameter(c, CNT_PAR_P9, 1)) ||
        !succeeded(setParameter(c, CNT_PAR_P5, 1)))
      return false;
  }
  return succeeded(Mv_Save_StartStop_Counter(DriverHandle)) &&
         succeeded(Mv_Save_Counter_Parameters(DriverHandle));
}

// Undoes a start-up that got only part of the way. Resetting the worker ends it and waits for it,
// and does nothing if it was never created; only then may the device be closed.
void TExample::abandonStartUp() {
  WaitIRQThread.reset();
  ui->GroupBox2->setEnabled(false);
  ui->GroupBox3->setEnabled(false);
  if (const int32_t code = Mv_Close_Driver(DriverHandle))
    ShowDriverError(code);
  platform::requestTerminate(EXIT_FAILURE);
}

uint32_t
TExample::irqMask(int32_t globalMask,
                  const std::array<int32_t, kCounterColumns> &counters) {
  // A counter's CounterIRQMask holds its comparators' bits shifted down to
  // those of counter 0's comparators at bit 0.
  uint32_t mask = static_cast<uint32_t>(globalMask);
  // Shifting by the counter's number moves its pair of bits into place: for counter 2, the value
  // 17 (both comparators) becomes 68 times the first comparator bit, which sets the bits 2 and 6
  // places above it. The counters' bits never overlap, so adding them works like a bitwise or.
  for (int c = 0; c < kCounterColumns; ++c)
    mask += static_cast<uint32_t>(counters[c]) * (MV_IRQ_CMP_FIRST << c);
  return mask;
}

// Sends the complete mask each time, so a handler that changed one counter or only the global bits
// keeps the other settings in force.
void TExample::ApplyIRQMask() {
  const uint32_t mask = irqMask(GlobalIRQMask, CounterIRQMask);
  succeeded(Mv_Config_Ability_Generate_IRQ(DriverHandle, IRQEnabled, mask));
}

int32_t TExample::modeWord(int itemIndex) {
  // Entries from "up/down" on skip mode code 3. An index taken as unsigned
  // makes "no entry" (-1) wrap to code 0.
  const uint32_t index = static_cast<uint32_t>(itemIndex);
  // Entries 0, 1 and 2 give codes 0, 1 and 2, so words 1, 17 and 33; entry 3 gives code 4, word
  // 65. For -1 the unsigned index is the largest value, and adding 1 wraps it to 0, word 1.
  const uint32_t code = index > 2 ? index + 1 : index;
  return static_cast<int32_t>(code * 16 + 1);
}

// The load has to come first: the read below fetches what it latched. If either call fails, the
// field keeps its former text.
void TExample::getCounterClick(int n) {
  // The load latches the whole bank; its argument is the same for every
  // counter.
  if (!succeeded(Mv_Load_Counter(DriverHandle, 0)))
    return;
  uint32_t value = 0;
  if (!succeeded(Mv_Get_Counter(DriverHandle, n, &value, 1, 0)))
    return;
  platform::setEditText(columns_[n].value,
                        platform::unsignedDecimalText(value));
}

// Parses every field before the first driver call, so a mistyped number changes neither the card
// nor the stored mask. Later, a driver error ends the sequence at that step, with the earlier
// steps already carried out.
void TExample::setCounterClick(int n) {
  const CounterColumn &column = columns_[n];
  const auto preset = platform::parseInt32(column.preset->text());
  const auto comparator0 = platform::parseInt32(column.comparator0->text());
  const auto comparator1 = platform::parseInt32(column.comparator1->text());
  const auto range = platform::parseInt32(column.range->text());
  if (!preset || !comparator0 || !comparator1 || !range) {
    platform::showMessage(QStringLiteral(
        "V textovém poli musí být vyplněny celočíselné hodnoty"));
    return;
  }
  if (!sendCounterSettings(n, *preset, *comparator0, *comparator1, *range))
    return;

  // Rebuilt from zero, so a box that was unticked since the last click loses its bit. Both boxes
  // ticked give 1 + 16 = 17, the second alone 16.
  CounterIRQMask[n] = 0;
  int32_t allowed = 0;
  if (column.comparator0IRQ->isChecked()) {
    CounterIRQMask[n] += kComparator0Wanted;
    allowed = 1;
  }
  if (!succeeded(setParameter(n, CNT_PAR_CMP0_IRQ, allowed)))
    return;
  // Cleared again so that the second comparator does not inherit the first one's permission. Each
  // choice goes to the card twice: as a counter parameter here and as a bit of the mask below.
  allowed = 0;
  if (column.comparator1IRQ->isChecked()) {
    CounterIRQMask[n] += kComparator1Wanted;
    allowed = 1;
  }
  if (!succeeded(setParameter(n, CNT_PAR_CMP1_IRQ, allowed)))
    return;
  ApplyIRQMask();

  if (!succeeded(setParameter(n, CNT_PAR_P5, 1)) ||
      !succeeded(setParameter(n, CNT_PAR_P6, 1)) ||
      !succeeded(Mv_Save_Counter_Parameters(DriverHandle)) ||
      !succeeded(Mv_Start_Counter(DriverHandle, n)))
    return;
  succeeded(Mv_Save_StartStop_Counter(DriverHandle));
}

// Sends the settings in a fixed order and stops at the first failure: mode and range are saved
// before the preset is written, and the comparator values follow with a save of their own.
bool TExample::sendCounterSettings(int n, int32_t preset, int32_t comparator0,
                                   int32_t comparator1, int32_t range) {
  const int32_t mode = modeWord(columns_[n].mode->currentIndex());
  // A negative preset keeps its bit pattern: -1 is sent as 4294967295.
  const uint32_t presetValue = static_cast<uint32_t>(preset);
  return succeeded(setParameter(n, CNT_PAR_MODE, mode)) &&
         succeeded(setParameter(n, CNT_PAR_RANGE, range)) &&
         succeeded(Mv_Save_Counter_Parameters(DriverHandle)) &&
         succeeded(Mv_Set_Counter(DriverHandle, n, &presetValue, 1)) &&
         succeeded(Mv_Save_Counter(DriverHandle)) &&
         succeeded(setParameter(n, CNT_PAR_CMP0, comparator0)) &&
         succeeded(setParameter(n, CNT_PAR_CMP1, comparator1)) &&
         succeeded(Mv_Save_Counter_Parameters(DriverHandle));
}

void TExample::SetIRQClick() {
  const auto frequency = platform::parseDouble(ui->SFrequency->text());
  if (!frequency) {
    platform::showMessage(
        QStringLiteral("Frekvence časovače musí být kladné číslo"));
    return;
  }
  // Written so that a not-a-number, which compares false, is refused too.
  if (!(*frequency >= kLowestFrequency && *frequency <= kHighestFrequency)) {
    platform::showMessage(
        QStringLiteral("Frekvence časovače musí být v rozsahu ~3-1000"));
    return;
  }
  // Only the enable flag and the global bits change here; the comparator choices made with the Set
  // buttons stay in CounterIRQMask and are sent along.
  IRQEnabled = ui->IRQ_Allow->isChecked() ? 1 : 0;
  GlobalIRQMask = ui->Timer_allow->isChecked() ? kGlobalMaskWithTimer
                                               : kGlobalMaskWithoutTimer;
  ApplyIRQMask();
  // The driver takes both values by address, so they need variables of their own; what they hold
  // after the call is not read.
  double timerFrequency = *frequency;
  double reserved = 0.0;
  succeeded(Mv_Config_IRQTimer(DriverHandle, &timerFrequency, &reserved));
}

// The count restarts together with the log, so the first line after a clear is number 0. Both this
// and the worker's hand-over run on the window's thread, so the counter needs no lock.
void TExample::DeleteInfoAboutIRQClick() {
  IRQCount = 0;
  ui->Memo1->clear();
}

void TExample::appendLogLine(const QString &line) {
  ui->Memo1->appendPlainText(line);
}

// Reached from closeEvent() and again from the destructor; DriverOpened makes the second call do
// nothing. After a failed start-up it is false as well, so a device that abandonStartUp() closed
// is not closed twice.
void TExample::FormClose() {
  if (!DriverOpened)
    return;
  // The worker may still be calling the library: it ends first, and only
  // then is the device closed.
  if (WaitIRQThread) {
    WaitIRQThread->Terminate();
    WaitIRQThread->WaitFor();
    WaitIRQThread.reset();
  }
  // A failed close is reported but not tried again: the flag is cleared either way.
  if (const int32_t code = Mv_Close_Driver(DriverHandle))
    ShowDriverError(code);
  DriverOpened = false;
}
