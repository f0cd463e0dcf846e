#include "MonitorWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "DeviceStatePanel.h"
#include "LevelPlot.h"
#include "PlugPanel.h"
#include "RecordingPanel.h"
#include "ScreenFit.h"
#include "TracePlot.h"
#include "card/PlugRequester.h"
#include "morvik_vez01.h"

namespace ml = monitorlayout;

namespace {

// The traces move at 25 frames a second; the devices, the numbers and the
// level plot are read at every sixth frame (about four times a second, as
// fast as a person reads), and the calls (a list that is laid out and drawn
// again whenever a line comes) at every twelfth, about twice a second.
constexpr int kFrameMs = 40;
constexpr int kTextEvery = 6;
constexpr int kCallsEvery = 12;
constexpr int kScanMs = 1000;
constexpr int kMaxCallLines = 1000;
constexpr int kNoticeMs = 10000;
// A program that ended stays in the list, marked, this long (the one being
// watched until the user picks another).
constexpr qint64 kEndedKeepMs = 10000;
// What each row of the process list carries besides its text. kEndedRole holds an invalid QVariant
// while the program runs, and its validity is the test for "ended" throughout.
constexpr int kPidRole = Qt::UserRole;
constexpr int kSegmentRole = Qt::UserRole + 1;
constexpr int kEndedRole = Qt::UserRole + 2; // when it ended, on clock_
const QSize kPreferredSize(1260, 980);

// Seconds. buildScope falls back to index 9, which is 1.0 here, so an entry put in before it means
// changing that index too.
const double kTimeBases[] = {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1,
                             0.2,   0.5,   1.0,   2.0,  5.0,  10.0};

// 0.005 gives "5 ms", 0.5 gives "500 ms" and 2.0 gives "2 s".
QString timeBaseText(double seconds) {
  return seconds < 1.0 ? QString::number(seconds * 1000.0) + " ms"
                       : QString::number(seconds) + " s";
}

// The words irqdemo's mode lists show, by the mode code in bits 4 to 6 of
// the counting-mode word; a code that no list offers shows the word.
QString modeText(int32_t word) {
  static const char *const kNames[] = {
      "X1", "X2", "X4", nullptr, "up/down", "count/dir", "count/gate", nullptr};
  // The mask keeps the index within the eight names whatever the word holds. 0x40 gives 4,
  // "up/down"; 0x30 gives 3, which has no name, so the word itself is shown as "48".
  const char *name = kNames[(word >> 4) & 7];
  return name ? QString::fromLatin1(name) : QString::number(word);
}

// Loading and saving both go through here, so that they meet in the same store. QSettings cannot
// be copied; returning the temporary directly is what makes this compile.
QSettings settings() {
  return QSettings(QStringLiteral("simcardmonitor"),
                   QStringLiteral("simcardmonitor"));
}

QString entryText(const SegmentDirectory::Entry &entry) {
  QStringList names;
  for (const auto &device : entry.devices)
    names << QString::fromStdString(device.name);
  // Both values go in with one arg() call, so a "%2" inside a program's name is left as it is and
  // not taken for the place of the process id.
  QString text = QStringLiteral("%1 (%2)").arg(
      QString::fromStdString(entry.program), QString::number(entry.pid));
  return text + (entry.error.empty()
                     ? QStringLiteral(": ") + names.join(QStringLiteral(", "))
                     : QStringLiteral(": chybný segment (%1)")
                           .arg(QString::fromStdString(entry.error)));
}

// A measured rate and its window, e.g. "5.0 (průměr za 2.0 s)".
QString rateText(const std::optional<RateMeter::Rate> &rate,
                 const QString &unit) {
  // The meter has no rate until its readings reach back at least a second, so a program just
  // chosen shows a dash at first.
  if (!rate)
    return QStringLiteral("–");
  return QStringLiteral("%1%2 (průměr za %3 s)")
      .arg(rate->perSecond, 0, 'f', 1)
      .arg(unit)
      .arg(rate->seconds, 0, 'f', 1);
}

} // namespace

MonitorWindow::MonitorWindow(const QString &folder, QWidget *parent)
    : QMainWindow(parent),
      directory_(folder.isEmpty() ? simcard::SegmentFolder::fromEnvironment()
                                  : folder.toStdString()) {
  setWindowTitle(
      QStringLiteral("simcardmonitor — simulovaná karta morvik_vez01"));
  // The monitor is watched beside the program it watches, which is then
  // the active window: the whole call line (and the other tool tips) show
  // on hover all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  auto *splitter = new QSplitter(this);
  auto *left = new QWidget(splitter);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(4, 4, 4, 4);
  auto *processesLabel =
      new QLabel(QStringLiteral("&Programy s kartou:"), left);
  leftLayout->addWidget(processesLabel);
  processes_ = new QListWidget(left);
  processes_->setObjectName("processes");
  processesLabel->setBuddy(processes_);
  processes_->setAccessibleName(QStringLiteral("Programy s kartou"));
  processes_->setAccessibleDescription(
      QStringLiteral("Běžící programy, které mají kartu načtenou; vybraný "
                     "program se sleduje"));
  processes_->setMaximumHeight(160);
  processes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  processes_->setTextElideMode(Qt::ElideRight);
  leftLayout->addWidget(processes_);
  plug_ = new PlugPanel(left);
  leftLayout->addWidget(plug_);
  connect(plug_, &PlugPanel::plugRequested, this, &MonitorWindow::requestPlug);
  auto *callsLabel =
      new QLabel(QStringLiteral("Poslední &volání knihovny:"), left);
  leftLayout->addWidget(callsLabel);
  calls_ = new QListWidget(left);
  calls_->setObjectName("calls");
  callsLabel->setBuddy(calls_);
  calls_->setAccessibleName(QStringLiteral("Poslední volání knihovny"));
  calls_->setAccessibleDescription(
      QStringLiteral("Volání knihovny sledovaným programem, nejnovější "
                     "dole; neúspěšná jsou označena ✗"));
  calls_->setUniformItemSizes(true);
  // A long line is cut with "…" at the list's edge; its tooltip is whole.
  calls_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  calls_->setTextElideMode(Qt::ElideRight);
  leftLayout->addWidget(calls_, 2);
  deviceState_ = new DeviceStatePanel(left);
  leftLayout->addWidget(deviceState_, 1);
  splitter->addWidget(left);

  auto *right = new QWidget(splitter);
  auto *rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(4, 4, 4, 4);
  rightLayout->addWidget(buildScope(), 3);
  recordingPanel_ = new RecordingPanel(right);
  rightLayout->addWidget(recordingPanel_);
  levels_ = new LevelPlot(right);
  rightLayout->addWidget(levels_, 1);
  rightLayout->addWidget(buildCounters(), 2);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({440, 820});
  setCentralWidget(splitter);
  problem_ = new QLabel(this);
  problem_->setObjectName("problem");
  notice_ = new QLabel(this);
  notice_->setObjectName("notice");
  statusBar()->addWidget(problem_, 1);
  statusBar()->addWidget(notice_, 1);
  noticeTimer_.setSingleShot(true);
  connect(&noticeTimer_, &QTimer::timeout, notice_, &QLabel::clear);
  orderFocus();
  fitScreen();

  connect(processes_, &QListWidget::currentRowChanged, this,
          &MonitorWindow::chosenChanged);
  connect(&refreshTimer_, &QTimer::timeout, this, &MonitorWindow::tick);
  connect(&scanTimer_, &QTimer::timeout, this, &MonitorWindow::scanProcesses);
  clock_.start();
  scanProcesses();
  refreshTimer_.start(kFrameMs);
  scanTimer_.start(kScanMs);
}

MonitorWindow::~MonitorWindow() = default;

// Tab goes down the left column, then down the right one: the programs,
// their calls, the ports, the scope's settings, the recording, the
// counters. The tables
// and lists take the arrow keys, never Tab, so Tab always leaves them.
void MonitorWindow::orderFocus() {
  QList<QWidget *> order{processes_,
                         plug_->deviceList(),
                         plug_->button(),
                         calls_,
                         deviceState_->portsTable(),
                         timeBase_,
                         triggerMode_,
                         triggerLevel_};
  order << recordingPanel_->controls() << counters_;
  for (QWidget *widget : order)
    if (auto *view = qobject_cast<QAbstractItemView *>(widget))
      view->setTabKeyNavigation(false);
  for (qsizetype i = 1; i < order.size(); ++i)
    setTabOrder(order[i - 1], order[i]);
}

// The size the user left it at, or the preferred size, within the screen it
// opens on either way, with room for the window manager's frame.
void MonitorWindow::fitScreen() {
  const QSize saved = settings().value(QStringLiteral("window/size")).toSize();
  QSize size = saved.isValid() ? saved : kPreferredSize;
  if (const QScreen *screen = this->screen()) {
    const QSize room = screen->availableGeometry().size();
    size = size.boundedTo(room * 0.95)
               .boundedTo(room - platform::frameAllowance(this));
  }
  resize(size.expandedTo(minimumSizeHint()));
}

void MonitorWindow::closeEvent(QCloseEvent *event) {
  QSettings s = settings();
  s.setValue(QStringLiteral("window/size"), size());
  // The time base is stored in seconds, so it survives a change of the kTimeBases table. The
  // trigger mode below is stored as an index and depends on the order of its list.
  s.setValue(QStringLiteral("scope/timeBase"),
             timeBase_->currentData().toDouble());
  s.setValue(QStringLiteral("scope/trigger"), triggerMode_->currentIndex());
  s.setValue(QStringLiteral("scope/level"), triggerLevel_->value());
  QMainWindow::closeEvent(event);
}

QWidget *MonitorWindow::buildScope() {
  auto *box = new QGroupBox(QStringLiteral("Osciloskop"));
  auto *layout = new QVBoxLayout(box);
  auto *controls = new QGridLayout;
  timeBase_ = new QComboBox(box);
  timeBase_->setObjectName("timeBase");
  for (double t : kTimeBases)
    timeBase_->addItem(timeBaseText(t), t);
  const QSettings saved = settings();
  const int base = timeBase_->findData(
      saved.value(QStringLiteral("scope/timeBase"), 1.0).toDouble());
  timeBase_->setCurrentIndex(base >= 0 ? base : 9); // 1 s
  // In the order of TracePlot::Trigger.
  triggerMode_ = new QComboBox(box);
  triggerMode_->setObjectName("triggerMode");
  triggerMode_->addItems({QStringLiteral("volně běžící"),
                          QStringLiteral("náběžná hrana, automatické"),
                          QStringLiteral("náběžná hrana, normální")});
  triggerMode_->setCurrentIndex(std::clamp(
      saved.value(QStringLiteral("scope/trigger"), 2).toInt(), 0, 2));
  triggerLevel_ = new QSpinBox(box);
  triggerLevel_->setObjectName("triggerLevel");
  triggerLevel_->setRange(0, MV_SAMPLE_CODE_MAX);
  triggerLevel_->setValue(
      saved.value(QStringLiteral("scope/level"), 2048).toInt());
  // Two rows, so that the window still fits a small screen.
  const auto labelled = [box, controls](const QString &text, QWidget *field,
                                        int row, int column) {
    auto *label = new QLabel(text, box);
    label->setBuddy(field);
    controls->addWidget(label, row, column);
    controls->addWidget(field, row, column + 1);
  };
  labelled(QStringLiteral("Časová &základna:"), timeBase_, 0, 0);
  labelled(QStringLiteral("&Spouštění:"), triggerMode_, 1, 0);
  labelled(QStringLiteral("ú&roveň [kód]:"), triggerLevel_, 1, 2);
  timeBase_->setAccessibleName(QStringLiteral("Časová základna"));
  timeBase_->setAccessibleDescription(
      QStringLiteral("Doba, kterou ukazuje jedna obrazovka osciloskopu"));
  triggerMode_->setAccessibleName(QStringLiteral("Spouštění"));
  triggerMode_->setAccessibleDescription(
      QStringLiteral("Jak osciloskop zastaví periodický signál"));
  triggerLevel_->setAccessibleName(QStringLiteral("Úroveň spouštění [kód]"));
  triggerLevel_->setAccessibleDescription(
      QStringLiteral("Kód prvního kanálu, jímž musí signál projít "
                     "vzestupně, aby se obrazovka spustila"));
  controls->setColumnStretch(4, 1);
  layout->addLayout(controls);
  outputPlot_ = new TracePlot(QStringLiteral("Výstup"), box);
  inputPlot_ = new TracePlot(QStringLiteral("Vstup"), box);
  outputPlot_->setBuffer(&output_);
  inputPlot_->setBuffer(&input_);
  layout->addWidget(outputPlot_);
  layout->addWidget(inputPlot_);
  connect(timeBase_, &QComboBox::currentIndexChanged, this,
          &MonitorWindow::applyScopeSettings);
  connect(triggerMode_, &QComboBox::currentIndexChanged, this,
          &MonitorWindow::applyScopeSettings);
  connect(triggerLevel_, &QSpinBox::valueChanged, this,
          &MonitorWindow::applyScopeSettings);
  applyScopeSettings();
  return box;
}

QWidget *MonitorWindow::buildCounters() {
  auto *box = new QGroupBox(QStringLiteral("Čítač&e a přerušení"));
  auto *layout = new QVBoxLayout(box);
  interrupts_ = new QLabel(box);
  interrupts_->setObjectName("interrupts");
  layout->addWidget(interrupts_);
  counters_ = new QTableWidget(static_cast<int>(ml::kCounters), 5, box);
  counters_->setObjectName("counters");
  counters_->setAccessibleName(QStringLiteral("Čítače"));
  counters_->setAccessibleDescription(
      QStringLiteral("Pro každý čítač sledovaného programu hodnota, režim, "
                     "největší hodnota, zda běží a naměřená frekvence"));
  counters_->setHorizontalHeaderLabels(
      {QStringLiteral("Hodnota"), QStringLiteral("Režim"),
       QStringLiteral("Max. hodnota"), QStringLiteral("Běží"),
       QStringLiteral("Naměřeno [Hz]")});
  counters_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  counters_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  counters_->verticalHeader()->setDefaultSectionSize(18);
  for (int row = 0; row < counters_->rowCount(); ++row) {
    auto *heading = new QTableWidgetItem(QString::number(row));
    heading->setData(Qt::AccessibleTextRole,
                     QStringLiteral("Čítač %1").arg(row));
    counters_->setVerticalHeaderItem(row, heading);
    for (int column = 0; column < counters_->columnCount(); ++column)
      counters_->setItem(row, column, new QTableWidgetItem);
  }
  layout->addWidget(counters_);
  return box;
}

// Both plots get the same settings, so that their traces can be compared. In free-running mode the
// level is greyed out but still passed on, and is there again when a trigger is chosen.
void MonitorWindow::applyScopeSettings() {
  const double t = timeBase_->currentData().toDouble();
  const auto mode =
      static_cast<TracePlot::Trigger>(triggerMode_->currentIndex());
  triggerLevel_->setEnabled(mode != TracePlot::Trigger::Free);
  for (TracePlot *plot : {outputPlot_, inputPlot_}) {
    plot->setTimeBase(t);
    plot->setTrigger(mode, triggerLevel_->value());
  }
}

void MonitorWindow::scanProcesses() {
  const auto entries = directory_.scan();
  for (const std::string &gone : directory_.removed())
    showNotice(QStringLiteral("Odstraněn segment skončeného procesu: %1")
                   .arg(QString::fromStdString(gone)));
  const QSignalBlocker block(processes_);
  updateProcessRows(entries);
  const int row = rowOf(chosenPid_);
  processes_->setCurrentRow(row);
  if (row >= 0 && reader_ && processes_->item(row)->data(kEndedRole).isValid())
    chosenEnded();
  else if (row >= 0 && !reader_ &&
           !processes_->item(row)->data(kEndedRole).isValid())
    openChosen(processes_->item(row));
  // The first program found is shown without a click.
  if (!everChosen_ && processes_->count() > 0) {
    processes_->setCurrentRow(0);
    chosenChanged();
  }
}

// Rows stay where they are, in process-id order: a program that starts gets
// its row, one that ends is marked and goes a while later (the watched one
// only when the user picks another), so that a click finds its program.
void MonitorWindow::updateProcessRows(
    const std::vector<SegmentDirectory::Entry> &entries) {
  // The process ids of this scan; a row whose id is not among them has ended.
  std::set<int> running;
  for (const auto &entry : entries) {
    running.insert(entry.pid);
    int row = rowOf(entry.pid);
    if (row < 0) {
      // Looks for the first row with a higher id: with rows 100 and 300, a new 200 goes in at row
      // 1.
      row = 0;
      while (row < processes_->count() &&
             processes_->item(row)->data(kPidRole).toInt() < entry.pid)
        ++row;
      processes_->insertItem(row, QString());
    }
    QListWidgetItem *item = processes_->item(row);
    item->setText(entryText(entry));
    item->setToolTip(item->text());
    item->setData(kPidRole, entry.pid);
    item->setData(kSegmentRole, QString::fromStdString(entry.segment));
    // Takes back the mark and the grey colour if a process id that was listed as ended turns up
    // again.
    item->setData(kEndedRole, QVariant());
    item->setForeground(QBrush());
  }
  const qint64 now = clock_.elapsed();
  // From the bottom up, so that taking a row out does not shift the rows still to be visited.
  for (int row = processes_->count() - 1; row >= 0; --row) {
    QListWidgetItem *item = processes_->item(row);
    const int pid = item->data(kPidRole).toInt();
    if (running.count(pid))
      continue;
    if (!item->data(kEndedRole).isValid()) {
      // The first scan without the program only stamps and greys the row. A later scan removes it
      // once kEndedKeepMs has passed, so it goes at the first scan after the 10 s.
      item->setData(kEndedRole, now);
      item->setText(item->text() + QStringLiteral(" — skončil"));
      item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
    } else if (pid != chosenPid_ &&
               now - item->data(kEndedRole).toLongLong() >= kEndedKeepMs) {
      // takeItem gives the item's ownership to the caller, hence the delete.
      delete processes_->takeItem(row);
    }
  }
}

int MonitorWindow::rowOf(int pid) const {
  for (int row = 0; row < processes_->count(); ++row) {
    if (processes_->item(row)->data(kPidRole).toInt() == pid)
      return row;
  }
  return -1;
}

// The watched program ended: its last picture stays, marked, until the user
// picks another.
void MonitorWindow::chosenEnded() {
  recordingPanel_->stop(QStringLiteral("Sledovaný program skončil."));
  reader_.reset();
  outputPlot_->setStopped(true);
  inputPlot_->setStopped(true);
  showProblem(QStringLiteral("Sledovaný program skončil."));
}

bool MonitorWindow::choose(int pid) {
  const int row = rowOf(pid);
  if (row < 0)
    return false;
  // If this moves the current row, the signal has already run chosenChanged and chosenPid_ matches
  // below. The call by hand covers a row that was current without being the chosen one, where no
  // signal comes.
  processes_->setCurrentRow(row);
  if (chosenPid_ != pid)
    chosenChanged();
  return true;
}

void MonitorWindow::chosenChanged() {
  QListWidgetItem *item = processes_->currentItem();
  everChosen_ = everChosen_ || item;
  clearView();
  showProblem({});
  if (!item)
    return;
  chosenPid_ = item->data(kPidRole).toInt();
  if (item->data(kEndedRole).isValid()) {
    showProblem(QStringLiteral("Program skončil."));
    return;
  }
  openChosen(item);
}

// A segment that cannot be read yet (its program is still filling it) is
// tried again at every scan until it can.
void MonitorWindow::openChosen(QListWidgetItem *item) {
  auto reader = std::make_unique<SegmentReader>();
  const QString segment = item->data(kSegmentRole).toString();
  if (!reader->open(segment.toStdString())) {
    showProblem(QStringLiteral("Segment %1 nelze číst: %2")
                    .arg(segment, QString::fromStdString(reader->error())));
    return;
  }
  showProblem({});
  reader_ = std::move(reader);
  refresh();
}

void MonitorWindow::clearView() {
  recordingPanel_->stop(QStringLiteral("Sledovaný program se změnil."));
  deviceState_->clear();
  plug_->clear();
  reader_.reset();
  chosenPid_ = 0;
  output_.clear();
  input_.clear();
  outputCursor_ = inputCursor_ = callCursor_ = 0;
  lastAnalog_.reset();
  analogSlot_ = -1;
  analogName_.clear();
  irqRate_.clear();
  for (RateMeter &meter : counterRates_)
    meter.clear();
  levels_->clear();
  calls_->clear();
  interrupts_->clear();
  for (int row = 0; row < counters_->rowCount(); ++row) {
    for (int column = 0; column < counters_->columnCount(); ++column)
      counters_->item(row, column)->setText({});
    counters_->setRowHidden(row, true);
  }
  outputPlot_->setStopped(false);
  inputPlot_->setStopped(false);
  outputPlot_->update();
  inputPlot_->update();
}

void MonitorWindow::refresh() { readChosen(Read::Everything); }

void MonitorWindow::tick() {
  frame_ = (frame_ + 1) % kCallsEvery;
  readChosen(frame_ == 0                ? Read::Everything
             : frame_ % kTextEvery == 0 ? Read::AllButCalls
                                        : Read::Samples);
  if (frame_ % kTextEvery == 0)
    recordingPanel_->showProgress();
}

// The traces' new samples every time; the devices and the rest as `what`
// says. A problem found on the way is shown at the end, so that the
// status line changes only when the problem does; the frames between only
// add one.
void MonitorWindow::readChosen(Read what) {
  if (!reader_)
    return;
  frameProblem_.clear();
  // The card publishes only while it is watched.
  if (!reader_->watch())
    readFailed();
  recordPorts();
  if (what == Read::Samples) {
    if (analogSlot_ >= 0) {
      showSamples(analogSlot_, SegmentReader::Stream::Output, outputCursor_,
                  output_, outputPlot_);
      showSamples(analogSlot_, SegmentReader::Stream::Input, inputCursor_,
                  input_, inputPlot_);
    }
    if (!frameProblem_.isEmpty())
      showProblem(frameProblem_);
    return;
  }
  if (const auto devices = reader_->devices())
    showDevices(*devices, what == Read::Everything);
  else
    readFailed();
  showProblem(frameProblem_);
}

// Takes the reader's current error text, so it has to be called right after the call that failed.
// A later failure in the same read does not replace the first.
void MonitorWindow::readFailed() {
  if (frameProblem_.isEmpty())
    frameProblem_ = QString::fromStdString(reader_->error());
}

void MonitorWindow::showDevices(
    const std::vector<SegmentReader::Device> &devices, bool withCalls) {
  int analog = -1;
  int counter = -1;
  for (const auto &device : devices) {
    if (device.kind == ml::kMultifunction && analog < 0) {
      analog = device.slot;
      analogName_ = device.name;
    }
    if (device.kind == ml::kCounter && counter < 0)
      counter = device.slot;
  }
  analogSlot_ = analog;
  if (analog >= 0)
    showStreams(analog);
  // The counters of the counter device, or else the multifunction device's
  // own (it may have none).
  if (counter >= 0 || analog >= 0)
    showCounters(counter >= 0 ? counter : analog);
  const int statusSlot = counter >= 0 ? counter : analog;
  deviceState_->showStates(analog >= 0 ? reader_->state(analog) : std::nullopt,
                           statusSlot >= 0 ? reader_->state(statusSlot)
                                           : std::nullopt);
  showPlugs(devices);
  if (withCalls)
    showCalls();
}

// Each device of the chosen program plugged in or not, and the devices it
// had open that stay unplugged after it closed their handles.
void MonitorWindow::showPlugs(
    const std::vector<SegmentReader::Device> &devices) {
  const auto unplugged = reader_->unpluggedNames();
  if (!unplugged) {
    readFailed();
    return;
  }
  std::vector<PlugPanel::Entry> entries;
  for (const auto &device : devices) {
    const auto state = reader_->state(device.slot);
    const bool out = std::find(unplugged->begin(), unplugged->end(),
                               device.name) != unplugged->end();
    entries.push_back({QString::fromStdString(device.name), out,
                       !out && state && state->removed});
  }
  for (const std::string &name : *unplugged) {
    const QString text = QString::fromStdString(name);
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const PlugPanel::Entry &e) { return e.name == text; }))
      entries.push_back({text, true, false});
  }
  plug_->showDevices(entries);
}

// The request goes to the chosen program's card, which answers within a
// tenth of a second while it runs.
void MonitorWindow::requestPlug(const QString &name, bool plugIn) {
  QListWidgetItem *item = processes_->currentItem();
  if (!item || !reader_)
    return;
  const std::string segment = item->data(kSegmentRole).toString().toStdString();
  const int32_t code =
      simcard::PlugRequester::request(segment, name.toStdString(), plugIn);
  if (code == MV_OK) {
    showNotice(plugIn ? QStringLiteral("%1 je znovu připojeno.").arg(name)
                      : QStringLiteral("%1 je odpojeno.").arg(name));
    refresh();
    return;
  }
  showProblem(
      code == MV_ERR_BUSY
          ? QStringLiteral("Program neodpověděl (je zastaven?).")
          : QStringLiteral("Program požadavek odmítl (kód %1).").arg(code));
}

// A plot is drawn again only when its stream brought samples or stopped or
// started; an idle card costs no paint.
void MonitorWindow::showStreams(int slot) {
  const auto state = reader_->state(slot);
  if (!state) {
    readFailed();
    return;
  }
  // Levels only from published states: the minute before this monitor
  // came as the card kept it, then the monitor's own readings.
  if (state->simTimeNs >= 0) {
    if (!lastAnalog_)
      showHistory(slot, *state);
    showLevels(*state);
  }
  outputPlot_->setStopped(!state->out.running);
  inputPlot_->setStopped(!state->in.running);
  showSamples(slot, SegmentReader::Stream::Output, outputCursor_, output_,
              outputPlot_);
  showSamples(slot, SegmentReader::Stream::Input, inputCursor_, input_,
              inputPlot_);
}

void MonitorWindow::showSamples(int slot, SegmentReader::Stream stream,
                                uint64_t &cursor, TraceBuffer &buffer,
                                TracePlot *plot) {
  const auto samples =
      reader_->samples(slot, stream, cursor, buffer.framesWanted());
  if (!samples) {
    readFailed();
    return;
  }
  if (samples->codes.empty() && !samples->restarted)
    return;
  if (MonitorRecording *recording = recordingPanel_->recording();
      recording &&
      recording->source() == (stream == SegmentReader::Stream::Output
                                  ? MonitorRecording::Source::Output
                                  : MonitorRecording::Source::Input))
    recording->addSamples(*samples);
  buffer.append(*samples);
  plot->refresh();
}

void MonitorWindow::showLevels(const ml::DeviceState &state) {
  const bool underrun =
      lastAnalog_ && state.out.underruns > lastAnalog_->out.underruns;
  const bool overflow =
      lastAnalog_ && state.in.samplesLost > lastAnalog_->in.samplesLost;
  levels_->add(clock_.elapsed() / 1000.0,
               double(state.out.queued) /
                   double(std::max<uint64_t>(1, state.outCapacity)),
               double(state.in.pending) /
                   double(std::max<uint64_t>(1, state.inCapacity)),
               underrun, overflow);
  lastAnalog_ = state;
}

// The card's own level history, placed on this window's clock so that the
// live readings go on from it.
void MonitorWindow::showHistory(int slot, const ml::DeviceState &state) {
  const auto history = reader_->history(slot);
  if (!history) {
    readFailed();
    return;
  }
  // The state's card time is taken as now and each point is set back by its distance from it. At
  // 12 s on this clock, with the state at 90 s and a point at 88.5 s, the point lands at 10.5 s;
  // points from before the window opened get negative times.
  const double now = clock_.elapsed() / 1000.0;
  for (const SegmentReader::LevelPoint &point : *history) {
    // The card may have moved on since the state was read; a point later than the state would land
    // ahead of the live reading that follows.
    if (point.simTimeNs <= state.simTimeNs)
      levels_->add(now - double(state.simTimeNs - point.simTimeNs) / 1e9,
                   point.output, point.input, point.underrun, point.overflow);
  }
}

void MonitorWindow::showCounters(int slot) {
  const auto state = reader_->state(slot);
  if (!state) {
    readFailed();
    return;
  }
  for (int row = 0; row < counters_->rowCount(); ++row)
    counters_->setRowHidden(row, row >= int(state->counterCount));
  for (uint32_t c = 0; c < state->counterCount; ++c) {
    const ml::CounterState &cs = state->counters[c];
    const int row = static_cast<int>(c);
    setCounterCell(row, 0, QString::number(cs.value));
    setCounterCell(row, 1, modeText(cs.mode));
    setCounterCell(row, 2, QString::number(cs.range));
    setCounterCell(row, 3,
                   cs.running ? QStringLiteral("ano") : QStringLiteral("ne"));
    RateMeter &meter = counterRates_[c];
    meter.addWrapping(state->simTimeNs, cs.value, cs.range, cs.valueSinceNs);
    setCounterCell(row, 4, rateText(meter.rate(), QString()));
  }
  QString irq = QStringLiteral("Přerušení: ");
  if (!state->irqSupported) {
    irq += QStringLiteral("zařízení je nemá");
  } else {
    irqRate_.add(state->simTimeNs, double(state->irq.raised),
                 state->irqRaisedAtNs);
    irq += QStringLiteral("%1, celkem %2, převzato %3, ve frontě %4, "
                          "sloučeno %5, čekajících volání %6")
               .arg(rateText(irqRate_.rate(), QStringLiteral("/s")))
               .arg(state->irq.raised)
               .arg(state->irq.taken)
               .arg(state->irqPending)
               .arg(state->irq.merged)
               .arg(state->irqWaiting);
  }
  interrupts_->setText(irq);
}

// A screen reader reads a cell with its counter and column, not as a bare
// number; an item changes (and the table repaints) only when its text does.
void MonitorWindow::setCounterCell(int row, int column, const QString &text) {
  QTableWidgetItem *cell = counters_->item(row, column);
  cell->setText(text);
  cell->setData(
      Qt::AccessibleTextRole,
      QStringLiteral("Čítač %1, %2: %3")
          .arg(row)
          .arg(counters_->horizontalHeaderItem(column)->text(), text));
}

void MonitorWindow::showCalls() {
  // callCursor_ is kept between reads, so that the list is added to and not filled anew each time.
  const auto calls = reader_->calls(callCursor_);
  if (!calls) {
    readFailed();
    return;
  }
  // Only the lines that stay are made; the oldest go in one removal.
  const size_t kept = std::min<size_t>(calls->size(), kMaxCallLines);
  // With 2500 new calls the first 1500 are skipped and 1000 items made. If the list already held
  // 300, it then has 1300, and the 300 oldest are removed below.
  for (auto call = calls->end() - static_cast<ptrdiff_t>(kept);
       call != calls->end(); ++call) {
    const QString line = QString::fromStdString(call->text);
    auto *item = new QListWidgetItem(line);
    item->setToolTip(line);
    // A result other than 0 counts as a failure: the line turns red with a mark in front, and the
    // code goes into the tooltip.
    if (call->result != 0) {
      item->setForeground(QColor(200, 0, 0));
      item->setText(QStringLiteral("✗ ") + line);
      item->setToolTip(
          line +
          QStringLiteral("\nVolání selhalo s kódem %1").arg(call->result));
    }
    calls_->addItem(item);
  }
  if (calls_->count() > kMaxCallLines)
    calls_->model()->removeRows(0, calls_->count() - kMaxCallLines);
  // Scrolls only when lines were added, so a user who has scrolled back is left in place while the
  // program makes no calls.
  if (kept > 0)
    calls_->scrollToBottom();
}

// A recording of the ports takes their state at every frame, the pace at
// which the card publishes it while watched.
void MonitorWindow::recordPorts() {
  MonitorRecording *recording = recordingPanel_->recording();
  if (!recording || recording->source() != MonitorRecording::Source::Ports ||
      analogSlot_ < 0)
    return;
  if (const auto state = reader_->state(analogSlot_))
    recording->addPorts(*state, analogName_);
  else
    readFailed();
}

void MonitorWindow::showNotice(const QString &text) {
  notice_->setText(text);
  // Starting the timer again restarts it, so a newer notice gets its full 10 s. Of several notices
  // from one scan, the last is the one that stays to be read.
  noticeTimer_.start(kNoticeMs);
}

void MonitorWindow::showProblem(const QString &text) {
  // A style sheet set again, even the same, lays the window out again.
  if (text == problem_->text())
    return;
  problem_->setText(text);
  // An empty text also drops the red style, so the label goes back to its default look.
  problem_->setStyleSheet(text.isEmpty() ? QString()
                                         : QStringLiteral("color: #c00000"));
}
