/*
 * Lets the user open one registered device and try it live through panels chosen by what its
 * catalogue reports. The list of devices is filled after the configuration file has been put in
 * force, which happens only while no device is open. Opening creates the device, then its panels,
 * then starts the timer that refreshes them; closing undoes this in reverse, as the panels are
 * given a reference to the device. Failures the device signals come back through the event loop
 * and either close it, stop the timer or are just reported.
 */
#include "TryDevicePage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

#include "AnalogInputPanel.h"
#include "AnalogOutputPanel.h"
#include "CardLibrary.h"
#include "ConfigFile.h"
#include "CounterPanel.h"
#include "DigitalPortsPanel.h"
#include "InterruptTimerPanel.h"
#include "NamedButton.h"
#include "OpenDevice.h"
#include "PageControls.h"
#include "WrappedLabel.h"
#include "morvik_vez01.h"

namespace {

// A failed count gives an empty list, and a device whose name cannot be read is left out. strnlen
// bounds the length, so a name that fills the buffer with no terminating zero is still read
// correctly.
QStringList registeredDevices() {
  QStringList names;
  int32_t count = 0;
  if (Mv_Get_Number_Of_Devices(&count) != 0)
    return names;
  for (int32_t index = 0; index < count; ++index) {
    char name[MV_NAME_SIZE] = {};
    if (Mv_Get_DeviceName(name, index) == 0)
      names << QString::fromUtf8(name, qsizetype(strnlen(name, MV_NAME_SIZE)));
  }
  return names;
}

} // namespace

TryDevicePage::TryDevicePage(const QString &device,
                             std::optional<std::string> configOption,
                             QWidget *parent)
    : QWidget(parent), wanted_(device), configOption_(std::move(configOption)),
      timer_(new QTimer(this)) {
  choice_ = new QComboBox(this);
  choice_->setObjectName("tryDevice");
  choice_->setAccessibleName("Zkoušené zařízení");
  choice_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  auto *label = new QLabel("Zaříz&ení:", this);
  label->setBuddy(choice_);
  open_ = new NamedButton("&Otevřít", "tryOpen", "Otevřít zařízení", this);
  close_ = new NamedButton("Zavř&ít", "tryClose", "Zavřít zařízení", this);
  status_ = new WrappedLabel(this);
  status_->setObjectName("tryStatus");
  status_->setAccessibleDescription("Stav zkoušky");

  auto *top = new QHBoxLayout;
  top->addWidget(label);
  top->addWidget(choice_, 1);
  top->addWidget(open_);
  top->addWidget(close_);
  layout_ = new QVBoxLayout(this);
  layout_->addLayout(top);
  layout_->addWidget(status_);
  layout_->addStretch(1);

  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &TryDevicePage::tick);
  // activated is emitted only when the user picks an entry, so refilling the list in listDevices
  // never opens a device.
  connect(choice_, &QComboBox::activated, this, &TryDevicePage::choose);
  connect(open_, &QPushButton::clicked, this, &TryDevicePage::openChosen);
  connect(close_, &QPushButton::clicked, this, &TryDevicePage::closeDevice);
  report("Zvolte zařízení a otevřete je: jeho vstupy, výstupy, porty, čítače "
         "a přerušení se zde ukážou živě.",
         false);
  // Comes last because it needs the list, the buttons and the status line, and a configuration
  // error it reports must replace the greeting above.
  listDevices();
}

TryDevicePage::~TryDevicePage() = default;

QString TryDevicePage::openedDevice() const {
  return device_ ? device_->name() : QString();
}

// A different open device is closed first, as putFileInForce does nothing while one is open. If
// the offered device is the open one, it stays open.
void TryDevicePage::offerDevice(const QString &name) {
  if (device_ && device_->name() != name)
    closeDevice();
  wanted_ = name;
  listDevices();
}

void TryDevicePage::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  listDevices();
  // Restarts the timer that hideEvent stopped, for a device kept open while the window was
  // minimised.
  if (device_)
    timer_->start();
}

void TryDevicePage::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  timer_->stop();
  // Leaving the page closes the device; a minimised window keeps it.
  if (!event->spontaneous() && device_)
    closeDevice();
}

void TryDevicePage::putFileInForce() {
  // A reset would close the page's device, or one the process opened
  // otherwise, under the user: the file is put in force when none is open.
  if (device_ || CardLibrary::hasOpenDevices())
    return;
  // Nor would it plug in again a device unplugged from outside (by
  // simcardadmin or the monitor): that is the user's to do.
  for (const QString &name : registeredDevices())
    if (CardLibrary::isUnplugged(name.toStdString()))
      return;
  try {
    const ConfigFile file = ConfigFile::locate(configOption_);
    // A missing file counts as an empty configuration, not as an error.
    const std::string error =
        file.exists() ? CardLibrary::putInForce(file.readText(), file.path())
                      : CardLibrary::putInForce("", "");
    if (!error.empty())
      report("Konfigurace je chybná: " + QString::fromStdString(error), true);
  } catch (const std::exception &error) {
    report(QString::fromUtf8(error.what()), true);
  }
}

void TryDevicePage::listDevices() {
  putFileInForce();
  // The wanted name is used once: std::exchange empties it, so later refills keep the user's own
  // choice. The current text has to be read before clear() below wipes it.
  const QString current =
      wanted_.isEmpty() ? choice_->currentText() : std::exchange(wanted_, {});
  choice_->clear();
  choice_->addItems(registeredDevices());
  // If the name is no longer registered, the first entry, which the combo box selects by itself
  // when filled, stays chosen.
  const int index = choice_->findText(current);
  if (index >= 0)
    choice_->setCurrentIndex(index);
  updateButtons();
}

// With a device open, picking another switches to it at once; with none open, the choice waits for
// the Open button.
void TryDevicePage::choose() {
  if (device_ && device_->name() != choice_->currentText())
    openChosen();
}

// The old device is closed before the file is put in force, which would otherwise be skipped. The
// new one stays in a local until it is known to be open, so a failed attempt leaves the page with
// neither device nor panels.
void TryDevicePage::openChosen() {
  closeDevice();
  putFileInForce();
  auto device = std::make_unique<OpenDevice>(choice_->currentText());
  if (!device->isOpen()) {
    report("Zařízení „" + device->name() + "“ se nepodařilo otevřít: " +
               OpenDevice::message(device->openCode()),
           true);
    return;
  }
  device_ = std::move(device);
  // Each opening gets its own number, which the handler below compares: a failure queued during
  // opening 3 but delivered after opening 4 is dropped. The check of device_ covers a device
  // closed with none opened since.
  const uint64_t opened = ++opened_;
  // Queued: a panel reports from within its own call, which closing the
  // device would end under it.
  connect(
      device_.get(), &OpenDevice::failed, this,
      [this, opened](int code) {
        if (opened == opened_ && device_)
          failed(code);
      },
      Qt::QueuedConnection);
  addPanels();
  report("Zařízení „" + device_->name() + "“ je otevřené.", false);
  updateButtons();
  // Fills the panels at once instead of after the first interval. On a hidden page the timer stays
  // off until showEvent starts it.
  tick();
  if (isVisible())
    timer_->start();
}

// The order matters: the timer stops, the list of pointers is emptied, the panels it pointed to
// are destroyed, and only then the device they refer to. With no device open this reports nothing,
// so openChosen can call it unconditionally.
void TryDevicePage::closeDevice() {
  timer_->stop();
  panelList_.clear();
  panels_.reset();
  if (device_) {
    const QString name = device_->name();
    device_.reset();
    report("Zařízení „" + name + "“ je zavřené.", false);
  }
  updateButtons();
}

void TryDevicePage::addPanels() {
  panels_ = std::make_unique<QWidget>(this);
  panels_->setObjectName("tryPanels");
  auto *layout = new QVBoxLayout(panels_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  OpenDevice &device = *device_;
  // A number the catalogue does not give counts as 0, which leaves that kind of panel out.
  auto count = [&](int32_t number) {
    return int(device.catalogueNumber(number).value_or(0));
  };
  QWidget *parent = panels_.get();
  if (const int inputs = count(MV_CAT_AI_CHANNELS); inputs > 0)
    panelList_.push_back(
        new AnalogInputPanel(device, inputs, kTraceTicks, parent));
  if (const int outputs = count(MV_CAT_AO_CHANNELS); outputs > 0)
    panelList_.push_back(
        new AnalogOutputPanel(device, outputs, count(MV_CAT_AO_CODE_MIN),
                              int(device.catalogueNumber(MV_CAT_AO_CODE_MAX)
                                      .value_or(MV_SAMPLE_CODE_MAX)),
                              parent));
  if (const int ports = count(MV_CAT_DIO_PORTS); ports > 0)
    panelList_.push_back(new DigitalPortsPanel(
        device, ports,
        int(device.catalogueNumber(MV_CAT_DIO_WIDTH).value_or(8)), parent));
  if (const int counters = count(MV_CAT_CNT_COUNTERS); counters > 0)
    panelList_.push_back(new CounterPanel(device, counters, parent));
  if (const int highest = count(MV_CAT_IRQ_TIMER_MAX); highest > 0)
    panelList_.push_back(new InterruptTimerPanel(
        device, int(device.catalogueNumber(MV_CAT_IRQ_TIMER_MIN).value_or(1)),
        highest, parent));
  for (TryPanel *panel : panelList_)
    layout->addWidget(panel);
  if (panelList_.empty())
    layout->addWidget(
        new QLabel("Typ zařízení nemá nic, co by šlo vyzkoušet.", parent));
  // Index 2 puts the panels below the button row and the status line but above the stretch that
  // pushes everything to the top. A child created while the page is already visible starts hidden,
  // hence the show().
  layout_->insertWidget(2, parent);
  parent->show();
  setTabOrder(close_, parent);
}

void TryDevicePage::tick() {
  for (TryPanel *panel : panelList_)
    panel->refresh();
}

void TryDevicePage::failed(int code) {
  if (code == MV_ERR_INVALID_HANDLE) {
    // The library closed the device: the configuration was loaded again,
    // and may register other devices now.
    closeDevice();
    listDevices();
    // Reported last, because closeDevice and listDevices write to the same status line and would
    // overwrite it.
    report(OpenDevice::message(code) +
               " Zařízení bylo zavřeno; otevřete je znovu.",
           true);
    return;
  }
  // The device object and its panels are kept here, so the last readings stay on view and the
  // Close button still works.
  if (code == MV_ERR_DEVICE_REMOVED) {
    // The device was pulled out from under the page: every later call
    // would answer the same, so the panels stop reading it.
    timer_->stop();
    report("Zařízení „" + device_->name() + "“ je odpojeno. " +
               OpenDevice::message(code) +
               " Po připojení je otevřete znovu (Otevřít).",
           true);
    return;
  }
  report(OpenDevice::message(code), true);
}

// Open stays enabled while a device is open, since pressing it closes and reopens the chosen
// device, as the message about an unplugged device asks.
void TryDevicePage::updateButtons() {
  open_->setEnabled(choice_->count() > 0);
  close_->setEnabled(device_ != nullptr);
}

void TryDevicePage::report(const QString &text, bool error) {
  pagecontrols::report(status_, text, error);
}
