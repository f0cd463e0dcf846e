// The monitor's recording controls: what to record of the watched device
// (its analog output, its analog input or its digital ports), the file,
// and a button that starts and stops the recording, with a line that says
// how it goes. The window hands the recording what it reads.
#pragma once

#include <QGroupBox>
#include <memory>

#include "MonitorRecording.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class RecordingPanel : public QGroupBox {
  Q_OBJECT

public:
  explicit RecordingPanel(QWidget *parent = nullptr);
  ~RecordingPanel() override;

  // The recording under way; null when none.
  MonitorRecording *recording() const { return recording_.get(); }
  // Starts a recording of the chosen source into the named file, or says
  // in the status line why the file cannot be used.
  void start();
  // Ends the recording under way; `why` says why when the user did not.
  void stop(const QString &why = QString());
  // Brings the status line up to date (the window does so as it reads).
  void showProgress();

  // For the tab order.
  QList<QWidget *> controls() const;

private:
  void chooseFile();
  void toggle();
  void showStatus(const QString &text, bool problem);
  void setRecording(bool on);

  QComboBox *source_ = nullptr;
  QLineEdit *file_ = nullptr;
  QPushButton *choose_ = nullptr;
  QPushButton *startStop_ = nullptr;
  QLabel *status_ = nullptr;
  std::unique_ptr<MonitorRecording> recording_;
  QString notes_; // what the recording said once, kept beside its progress
};
