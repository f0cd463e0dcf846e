// The main window of the counter interrupt demo: configures three counters
// and their comparators, composes the card's interrupt mask, programs the
// interrupt timer and logs every interrupt that its worker thread receives.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "ProcessState.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class TWait_IRQ_thread;

QT_BEGIN_NAMESPACE
namespace Ui {
class TExample;
}
QT_END_NAMESPACE

class TExample : public QWidget {
  Q_OBJECT

public:
  static constexpr int kCounterColumns = 3;

  explicit TExample(QWidget *parent = nullptr);
  ~TExample() override;

  void FormCreate();
  void FormClose();

  void Get0Click() { getCounterClick(0); }
  void Get1Click() { getCounterClick(1); }
  void Get2Click() { getCounterClick(2); }
  void Set0Click() { setCounterClick(0); }
  void Set1Click() { setCounterClick(1); }
  void Set2Click() { setCounterClick(2); }
  void SetIRQClick();
  void DeleteInfoAboutIRQClick();

  // Sends the interrupt mask composed from the interrupt fields; reports
  // its own failure and never stops its caller.
  void ApplyIRQMask();

  // Shows the library's caption and text for a code in an error box owned
  // by this window; returns when the user has closed it.
  void ShowDriverError(int32_t code);

  // The interrupt mask: the global bits, then comparator k of counter c at
  // bit 8 + c + 4 * k.
  static uint32_t irqMask(int32_t globalMask,
                          const std::array<int32_t, kCounterColumns> &counters);
  // The counting-mode word for an entry of the mode list.
  static int32_t modeWord(int itemIndex);

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  // The controls of one counter's column.
  struct CounterColumn {
    QComboBox *mode;
    QLineEdit *preset;
    QLineEdit *value;
    QLineEdit *comparator0;
    QLineEdit *comparator1;
    QCheckBox *comparator0IRQ;
    QCheckBox *comparator1IRQ;
    QLineEdit *range;
  };

  void connectHandlers();
  // Names each counter's controls for a screen reader after the row label
  // and the counter's heading that a sighted user reads them by.
  void nameControls();
  bool configureCounters();
  void startUp();
  void abandonStartUp();
  void getCounterClick(int n);
  void setCounterClick(int n);
  bool sendCounterSettings(int n, int32_t preset, int32_t comparator0,
                           int32_t comparator1, int32_t range);
  // Reports a failed code; true when the code was 0.
  bool succeeded(int32_t code);
  void appendLogLine(const QString &line);

  std::unique_ptr<Ui::TExample> ui;
  std::array<CounterColumn, kCounterColumns> columns_{};

  // The program's record of the interrupt set-up, from which ApplyIRQMask
  // composes the mask.
  int32_t IRQEnabled = 0;
  int32_t GlobalIRQMask = 0;
  std::array<int32_t, kCounterColumns> CounterIRQMask{};

  // The interrupt worker, from a successful start-up until FormClose.
  std::unique_ptr<TWait_IRQ_thread> WaitIRQThread;
};
