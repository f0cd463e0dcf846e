// The main window of the counter bank reader: starts the card's 24
// counters, reads them all into a one-column grid and sets them to zero.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

QT_BEGIN_NAMESPACE
namespace Ui {
class TExample;
}
QT_END_NAMESPACE

// The device handle of the one open device, and whether it is open. Like the
// driver's handle they belong to the process, not to a window.
extern int32_t DriverHandle;
extern bool DriverOpened;

class TExample : public QWidget {
  Q_OBJECT

public:
  // The number of counters in the bank, fixed by the card.
  static constexpr int32_t kCounterCount = 24;

  explicit TExample(QWidget *parent = nullptr);
  ~TExample() override;

  void FormCreate();
  void GetValuesClick();
  void SetZeroClick();
  void FormClose();

  // Shows the library's caption and text for a code in an error box owned
  // by this window; returns when the user has closed it.
  void ShowDriverError(int32_t code);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  static QString counterName(int row);
  void nameRows();
  void setCellText(int row, const QString &text);

  std::unique_ptr<Ui::TExample> ui;
};
