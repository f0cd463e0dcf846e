/*
 * Builds one row per channel, with a value label and a trace, and fills the rows in channel order
 * from single reads of the device. The widgets are children of the panel, which deletes them;
 * channels_ only points at them, and its index is the channel number passed to the driver.
 */
#include "AnalogInputPanel.h"

#include <QGridLayout>
#include <QLabel>

#include "OpenDevice.h"
#include "SignalTrace.h"
#include "morvik_vez01.h"

AnalogInputPanel::AnalogInputPanel(OpenDevice &device, int channels,
                                   int traceLength, QWidget *parent)
    : TryPanel("Analogové vstupy", device, parent) {
  setObjectName("analogInputs");
  auto *grid = new QGridLayout(this);
  for (int channel = 0; channel < channels; ++channel) {
    const QString name = QString("AI %1").arg(channel);
    auto *value = new QLabel("—", this);
    value->setObjectName(QString("ai%1Value").arg(channel));
    value->setAccessibleName("Hodnota " + name);
    // Reserves room for five digits, so that the trace does not shift as codes grow longer.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance("00000"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *trace = new SignalTrace(0, MV_SAMPLE_CODE_MAX, traceLength, this);
    trace->setObjectName(QString("ai%1Trace").arg(channel));
    trace->setAccessibleName("Průběh " + name);
    grid->addWidget(new QLabel(name + ":", this), channel, 0);
    grid->addWidget(value, channel, 1);
    grid->addWidget(trace, channel, 2);
    channels_.push_back({value, trace});
  }
  grid->setColumnStretch(2, 1);
}

void AnalogInputPanel::refresh() {
  for (size_t channel = 0; channel < channels_.size(); ++channel) {
    uint32_t code = 0;
    // A failed read ends the round: the channels before it have their new point, this one and the
    // later ones keep what they showed.
    if (!device().check(Mv_Get_SingleAcquisition(device().handle(),
                                                 int32_t(channel), &code)))
      return;
    channels_[channel].value->setText(QString::number(code));
    channels_[channel].trace->add(code);
  }
}
