/*
 * Builds a row per analog output with a level to choose, a button and a label of what the channel
 * holds. A click passes the row's channel number to set(), which writes the level to the card. The
 * label follows successful writes only, so choosing a level changes nothing until the button is
 * pressed.
 */
#include "AnalogOutputPanel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "NamedButton.h"
#include "OpenDevice.h"
#include "morvik_vez01.h"

AnalogOutputPanel::AnalogOutputPanel(OpenDevice &device, int channels,
                                     int lowest, int highest, QWidget *parent)
    : TryPanel("Analogové vý&stupy", device, parent) {
  setObjectName("analogOutputs");
  auto *grid = new QGridLayout(this);
  for (int channel = 0; channel < channels; ++channel) {
    const QString name = QString("AO %1").arg(channel);
    auto *level = new QSpinBox(this);
    level->setObjectName(QString("ao%1Level").arg(channel));
    level->setAccessibleName("Úroveň " + name);
    level->setRange(lowest, highest);
    // The middle, rounded up for an even number of levels: 0 to 4095 starts at 2048.
    level->setValue((lowest + highest + 1) / 2);
    auto *set = new NamedButton("Nastavit", QString("ao%1Set").arg(channel),
                                "Nastavit " + name, this);
    auto *held = new QLabel("nenastaveno", this);
    held->setObjectName(QString("ao%1Held").arg(channel));
    held->setAccessibleDescription("Výstup " + name);
    auto *label = new QLabel(name + ":", this);
    label->setBuddy(level);
    grid->addWidget(label, channel, 0);
    grid->addWidget(level, channel, 1);
    grid->addWidget(set, channel, 2);
    grid->addWidget(held, channel, 3);
    // Appended in channel order, since set() uses the channel number as the index.
    channels_.push_back({level, held});
    // The local button hides the method of the same name, hence this->set.
    connect(set, &QPushButton::clicked, this,
            [this, channel] { this->set(channel); });
  }
  grid->setColumnStretch(3, 1);
}

void AnalogOutputPanel::set(int channel) {
  const Channel &output = channels_[size_t(channel)];
  const int level = output.level->value();
  // After a failed write the label keeps the last level that was accepted.
  if (device().check(Mv_Set_AO(device().handle(), channel, uint32_t(level))))
    output.held->setText(QString("drží %1").arg(level));
}
