// A counter's mode list. Its entries are drawn by ModeListDelegate, which
// the list is given the first time it drops down: setting a delegate makes
// the list's view and popup, which a run that never opens the list does not
// need, and which cost as much at start-up as a tenth of the form.
#pragma once

#include <QComboBox>

class ModeComboBox : public QComboBox {
  Q_OBJECT

public:
  using QComboBox::QComboBox;

  void showPopup() override;
};
