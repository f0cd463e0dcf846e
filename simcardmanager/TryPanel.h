// One group of the try-a-device page (analog inputs, digital ports, ...):
// its controls call the open device, and refresh() shows what the device
// reports now, on every tick of the page's timer.
#pragma once

#include <QGroupBox>

class OpenDevice;

class TryPanel : public QGroupBox {
public:
  TryPanel(const QString &title, OpenDevice &device, QWidget *parent)
      : QGroupBox(title, parent), device_(device) {}

  virtual void refresh() = 0;

protected:
  OpenDevice &device() const { return device_; }

private:
  OpenDevice &device_;
};
