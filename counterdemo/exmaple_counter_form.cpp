#include "exmaple_counter_form.h"

#include <QCloseEvent>
#include <QTableWidgetItem>
#include <cstdlib>

#include "Application.h"
#include "DriverErrorBox.h"
#include "FormFontScope.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "morvik_vez01.h"
#include "ui_exmaple_counter_form.h"

int32_t DriverHandle = 0;
bool DriverOpened = false;

TExample::TExample(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::TExample>()) {
  // The font first: the controls are created in it, instead of each
  // being told of a new font and laid out again afterwards.
  {
    const platform::FormFontScope formFont(this);
    ui->setupUi(this);
  }
  // The form's designed place on the screen; uic sets only its size.
  move(192, 114);
  ui->Label1->adjustSize();
  nameRows();
  connect(ui->GetValues, &QPushButton::clicked, this,
          &TExample::GetValuesClick);
  connect(ui->SetZero, &QPushButton::clicked, this, &TExample::SetZeroClick);
  FormCreate();
}

// A window destroyed without being closed (the application ended some other
// way) still hands the device back.
TExample::~TExample() { FormClose(); }

void TExample::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
}

void TExample::ShowDriverError(int32_t code) {
  platform::showDriverError(this, code, Mv_Get_ErrorMessage,
                            platform::kOwnedErrorBoxBufferSize);
}

void TExample::FormCreate() {
  const int32_t code = Mv_Init_Driver(&DriverHandle, "EXAM_COUNTER");
  if (code != 0) {
    platform::messageBox(
        this,
        QStringLiteral("Nenalezeno žádné aktivní zařízení s názvem "
                       "EXAM_COUNTER, použijte administrační program "
                       "[admin.exe]."),
        QStringLiteral("Chyba!"), platform::MB_OK | platform::MB_ICONERROR);
    ShowDriverError(code);
    platform::requestTerminate(EXIT_FAILURE);
    return;
  }
  DriverOpened = true;

  // A counter that does not start leaves the later ones stopped; the window
  // still works with whatever runs.
  for (int32_t counter = 0; counter < kCounterCount; ++counter) {
    if (const int32_t code = Mv_Start_Counter(DriverHandle, counter)) {
      ShowDriverError(code);
      return;
    }
  }
  if (const int32_t code = Mv_Save_StartStop_Counter(DriverHandle))
    ShowDriverError(code);
}

void TExample::GetValuesClick() {
  // One load latches the whole bank, so the readings belong together.
  if (const int32_t code = Mv_Load_Counter(DriverHandle, 0)) {
    ShowDriverError(code);
    return;
  }
  for (int32_t counter = 0; counter < kCounterCount; ++counter) {
    uint32_t value = 0;
    if (const int32_t code =
            Mv_Get_Counter(DriverHandle, counter, &value, 1, 0)) {
      ShowDriverError(code);
      return;
    }
    setCellText(counter, platform::unsignedDecimalText(value));
  }
  ui->StringGrid1->viewport()->repaint();
}

void TExample::SetZeroClick() {
  const uint32_t zero = 0;
  for (int32_t counter = 0; counter < kCounterCount; ++counter) {
    if (const int32_t code = Mv_Set_Counter(DriverHandle, counter, &zero, 1)) {
      ShowDriverError(code);
      return;
    }
  }
}

void TExample::FormClose() {
  if (!DriverOpened)
    return;
  if (const int32_t code = Mv_Close_Driver(DriverHandle))
    ShowDriverError(code);
  DriverOpened = false;
}

// The grid's rows are counters 0 to 23, its column their values; a screen
// reader reads each row and the column by its (hidden) heading and each cell
// with the counter it belongs to.
QString TExample::counterName(int row) {
  return QStringLiteral("Čítač %1").arg(row);
}

void TExample::nameRows() {
  QStringList headings;
  for (int row = 0; row < ui->StringGrid1->rowCount(); ++row)
    headings.append(counterName(row));
  ui->StringGrid1->setVerticalHeaderLabels(headings);
  ui->StringGrid1->setHorizontalHeaderLabels({ui->Label1->text()});
}

void TExample::setCellText(int row, const QString &text) {
  QTableWidgetItem *cell = ui->StringGrid1->item(row, 0);
  if (!cell) {
    cell = new QTableWidgetItem; // owned by the grid
    ui->StringGrid1->setItem(row, 0, cell);
  }
  cell->setText(text);
  cell->setData(Qt::AccessibleTextRole,
                QStringLiteral("%1: %2").arg(counterName(row), text));
}
