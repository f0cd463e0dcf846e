/*
 * Lets the user pick a source and a file and runs at most one recording at a time, held in
 * recording_. start() checks the choice, creates the recording and locks the choices; stop()
 * finishes it, reports the outcome and frees them again. In between, showProgress() has to be
 * called repeatedly: it rewrites the status line and notices a recording that ended by itself. The
 * samples do not pass through the panel; the reader of the device reaches the recording through
 * recording().
 */
#include "RecordingPanel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace {

using Source = MonitorRecording::Source;

// The same number has another unit for each kind of source: 48000 means samples per channel for an
// analog one, but time stamps of changes for the ports.
QString counted(uint64_t n, Source source) {
  const QString number = QLocale(QLocale::Czech).toString(quint64(n));
  if (source == Source::Ports)
    return number + QStringLiteral(" časových značek změn");
  return number + QStringLiteral(" vzorků na kanál");
}

} // namespace

RecordingPanel::RecordingPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Záznam do souboru"), parent) {
  auto *layout = new QGridLayout(this);
  source_ = new QComboBox(this);
  source_->setObjectName("recordSource");
  // In the order of MonitorRecording::Source.
  source_->addItems({QStringLiteral("analogový výstup"),
                     QStringLiteral("analogový vstup"),
                     QStringLiteral("digitální porty")});
  source_->setAccessibleName(QStringLiteral("Nahrávat"));
  source_->setAccessibleDescription(
      QStringLiteral("Co sledovaného zařízení se zaznamenává do souboru"));
  file_ = new QLineEdit(this);
  file_->setObjectName("recordFile");
  file_->setPlaceholderText(
      QStringLiteral("např. záznam.sr, záznam.csv, záznam.wav; porty.vcd"));
  file_->setAccessibleName(QStringLiteral("Soubor záznamu"));
  file_->setAccessibleDescription(
      QStringLiteral("Formát dává přípona: .sr (relace sigrok), .csv, "
                     "jinak WAV; digitální porty do .vcd"));
  choose_ = new QPushButton(QStringLiteral("Vy&brat…"), this);
  choose_->setObjectName("recordChoose");
  choose_->setAccessibleName(QStringLiteral("Vybrat soubor záznamu"));
  startStop_ = new QPushButton(this);
  startStop_->setObjectName("recordStartStop");
  status_ = new QLabel(this);
  status_->setObjectName("recordStatus");
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_->setAccessibleName(QStringLiteral("Stav záznamu"));

  auto *sourceLabel = new QLabel(QStringLiteral("&Nahrávat:"), this);
  sourceLabel->setBuddy(source_);
  auto *fileLabel = new QLabel(QStringLiteral("So&ubor:"), this);
  fileLabel->setBuddy(file_);
  // Two rows, so that the window still fits a small screen: what and
  // where, then the button and how the recording goes.
  layout->addWidget(sourceLabel, 0, 0);
  layout->addWidget(source_, 0, 1);
  layout->addWidget(fileLabel, 0, 2);
  layout->addWidget(file_, 0, 3);
  layout->addWidget(choose_, 0, 4);
  layout->addWidget(startStop_, 1, 1);
  layout->addWidget(status_, 1, 2, 1, 3);
  layout->setColumnStretch(3, 1);
  setRecording(false);

  connect(choose_, &QPushButton::clicked, this, &RecordingPanel::chooseFile);
  connect(startStop_, &QPushButton::clicked, this, &RecordingPanel::toggle);
  // Enter in the file field starts a recording but never stops one.
  connect(file_, &QLineEdit::returnPressed, this, [this] {
    if (!recording_)
      start();
  });
}

RecordingPanel::~RecordingPanel() = default;

QList<QWidget *> RecordingPanel::controls() const {
  return {source_, file_, choose_, startStop_};
}

void RecordingPanel::chooseFile() {
  const bool ports = source_->currentIndex() == int(Source::Ports);
  // The dialog does not ask about an existing file: the choice only fills the field, and start()
  // decides whether the file can be used.
  const QString chosen = QFileDialog::getSaveFileName(
      this, QStringLiteral("Soubor záznamu"),
      file_->text().isEmpty() ? QString() : QFileInfo(file_->text()).path(),
      ports ? QStringLiteral("Výpis změn VCD (*.vcd)")
            : QStringLiteral("Relace sigrok (*.sr);;Hodnoty CSV (*.csv);;"
                             "Zvuk WAV (*.wav)"),
      nullptr, QFileDialog::DontConfirmOverwrite);
  // A cancelled dialog returns an empty string; the name typed before stays.
  if (!chosen.isEmpty())
    file_->setText(chosen);
}

void RecordingPanel::toggle() {
  if (recording_)
    stop();
  else
    start();
}

// Needs recording_ to be null, as both callers here make sure: assigning over a running recording
// would destroy it without the finish() that stop() calls.
void RecordingPanel::start() {
  // The list's index is taken as the enum's value, so a new source needs the same place in both.
  const auto source = static_cast<Source>(source_->currentIndex());
  const QString path = file_->text().trimmed();
  // The card's rules, asked before anything is written: one message.
  if (const QString problem = MonitorRecording::problem(source, path);
      !problem.isEmpty()) {
    showStatus(
        QStringLiteral("Do souboru „%1“ nelze nahrávat: %2").arg(path, problem),
        true);
    return;
  }
  recording_ = std::make_unique<MonitorRecording>(source, path);
  notes_.clear();
  setRecording(true);
  showProgress();
}

void RecordingPanel::stop(const QString &why) {
  if (!recording_)
    return;
  // finish() comes first, so that the path and count describe the ended recording. All that the
  // report needs is then copied out, because reset() destroys the object.
  recording_->finish();
  const bool stoppedItself = recording_->stopped();
  const QString message = recording_->takeMessage();
  const QString path = recording_->path();
  const Source source = recording_->source();
  const uint64_t count = recording_->count();
  recording_.reset();
  setRecording(false);
  // `why` is left out here: it explains a stop that a caller asked for, not one the recording made
  // by itself.
  if (stoppedItself) {
    showStatus(QStringLiteral("Záznam skončil: %1").arg(message), true);
    return;
  }
  QString text =
      path.isEmpty()
          ? QStringLiteral("Záznam skončil, než přišly první vzorky; "
                           "soubor nevznikl.")
          : QStringLiteral("Záznam je uložen v „%1“: %2.")
                .arg(path, counted(count, source));
  if (!why.isEmpty())
    text = why + QStringLiteral(" ") + text;
  showStatus(text, false);
}

void RecordingPanel::showProgress() {
  if (!recording_)
    return;
  // Kept in notes_, so that a remark fetched once stays in the line at later calls until a newer
  // one replaces it.
  if (const QString said = recording_->takeMessage(); !said.isEmpty())
    notes_ = said;
  // stop() resets recording_, so nothing below may run after it.
  if (recording_->stopped()) {
    stop();
    return;
  }
  const Source source = recording_->source();
  QString text;
  if (recording_->path().isEmpty())
    text = source == Source::Ports
               ? QStringLiteral("Záznam čeká na stav portů sledovaného "
                                "zařízení…")
               : QStringLiteral("Záznam čeká na vzorky sledovaného proudu…");
  else
    text = QStringLiteral("Nahrává se do „%1“: %2")
               .arg(recording_->path(), counted(recording_->count(), source));
  if (recording_->breaks() > 0)
    text += QStringLiteral(", přerušení: %1").arg(recording_->breaks());
  if (!notes_.isEmpty())
    text += QStringLiteral(" (%1)").arg(notes_);
  showStatus(text, false);
}

// Changes only the controls; start() and stop() set recording_ before they call it. The source and
// file stay locked while recording, so that the fields keep showing what was chosen.
void RecordingPanel::setRecording(bool on) {
  startStop_->setText(on ? QStringLiteral("Zas&tavit záznam")
                         : QStringLiteral("Spus&tit záznam"));
  startStop_->setAccessibleName(on ? QStringLiteral("Zastavit záznam")
                                   : QStringLiteral("Spustit záznam"));
  source_->setEnabled(!on);
  file_->setEnabled(!on);
  choose_->setEnabled(!on);
}

void RecordingPanel::showStatus(const QString &text, bool problem) {
  // Progress is often reported with the same text; leaving early spares the label a new style
  // sheet each time.
  if (text == status_->text())
    return;
  status_->setText(text);
  status_->setAccessibleDescription(text);
  status_->setStyleSheet(problem ? QStringLiteral("color: #c00000")
                                 : QString());
}
