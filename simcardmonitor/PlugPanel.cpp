/*
 * Shows the devices it is given in a list and turns a click on the button into a request signal;
 * it plugs nothing in or out itself. showDevices() fills entries_ and the list together, because
 * the list's index is also the index into entries_. updateButton() derives the button's text and
 * state from the chosen entry, so after a click the button changes only when showDevices() brings
 * the new state.
 */
#include "PlugPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString itemText(const PlugPanel::Entry &entry) {
  if (entry.unplugged)
    return entry.name + QStringLiteral(" — odpojeno");
  return entry.name + (entry.stale ? QStringLiteral(" — připojeno znovu, "
                                                    "program drží starý "
                                                    "identifikátor")
                                   : QStringLiteral(" — připojeno"));
}

} // namespace

PlugPanel::PlugPanel(QWidget *parent) : QWidget(parent) {
  setObjectName("plug");
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *layout = new QHBoxLayout;
  auto *label = new QLabel(QStringLiteral("Připojení &karty:"), this);
  devices_ = new QComboBox(this);
  devices_->setObjectName("plugDevices");
  devices_->setAccessibleName(QStringLiteral("Připojení karty"));
  devices_->setAccessibleDescription(
      QStringLiteral("Zařízení vybraného programu a zda je připojeno, nebo "
                     "odpojeno"));
  label->setBuddy(devices_);
  button_ = new QPushButton(this);
  button_->setObjectName("plugButton");
  // A short list, so that the window's left column stays narrow.
  devices_->setSizeAdjustPolicy(
      QComboBox::AdjustToMinimumContentsLengthWithIcon);
  devices_->setMinimumContentsLength(6);
  column->addWidget(label);
  column->addLayout(layout);
  layout->addWidget(devices_, 1);
  layout->addWidget(button_);
  connect(devices_, &QComboBox::currentIndexChanged, this,
          &PlugPanel::updateButton);
  connect(button_, &QPushButton::clicked, this, &PlugPanel::buttonClicked);
  updateButton();
}

void PlugPanel::showDevices(const std::vector<Entry> &entries) {
  if (entries == entries_)
    return;
  // The old choice is looked up by name before entries_ is replaced, since the device may move to
  // another index.
  const QString chosen =
      devices_->currentIndex() >= 0 &&
              devices_->currentIndex() < static_cast<int>(entries_.size())
          ? entries_[devices_->currentIndex()].name
          : QString();
  entries_ = entries;
  // Filling the list changes its current index; with the signals blocked, updateButton() does not
  // run on a half-filled list and is called once at the end.
  const QSignalBlocker quiet(devices_);
  devices_->clear();
  // With B chosen, a new list A, C, B gives 2; a list A, C gives 0, the first device.
  int keep = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    devices_->addItem(itemText(entries_[i]));
    if (entries_[i].name == chosen)
      keep = static_cast<int>(i);
  }
  devices_->setCurrentIndex(entries_.empty() ? -1 : keep);
  updateButton();
}

void PlugPanel::updateButton() {
  const int index = devices_->currentIndex();
  const bool valid = index >= 0 && index < static_cast<int>(entries_.size());
  // A stale device counts as plugged in, so the button offers to unplug it.
  const bool unplugged = valid && entries_[index].unplugged;
  button_->setText(unplugged ? QStringLiteral("Připo&jit")
                             : QStringLiteral("&Odpojit"));
  button_->setAccessibleName(unplugged ? QStringLiteral("Připojit zařízení")
                                       : QStringLiteral("Odpojit zařízení"));
  button_->setAccessibleDescription(
      unplugged ? QStringLiteral("Zařízení znovu připojí: program je pak "
                                 "může znovu otevřít")
                : QStringLiteral("Zařízení vytáhne z běžícího programu, jako "
                                 "by se karta odpojila"));
  button_->setEnabled(valid);
}

void PlugPanel::buttonClicked() {
  const int index = devices_->currentIndex();
  if (index < 0 || index >= static_cast<int>(entries_.size()))
    return;
  // A copy, because a slot that calls showDevices() would replace entries_ under a reference. The
  // flag serves as plugIn as it is: an unplugged device is to be plugged in.
  const Entry entry = entries_[index];
  emit plugRequested(entry.name, entry.unplugged);
}
