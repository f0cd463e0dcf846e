/*
 * Gives the list its own delegate once, before it first opens.
 */
#include "ModeComboBox.h"

#include "ModeListDelegate.h"

void ModeComboBox::showPopup() {
  if (!qobject_cast<ModeListDelegate *>(itemDelegate()))
    setItemDelegate(new ModeListDelegate(this));
  QComboBox::showPopup();
}
