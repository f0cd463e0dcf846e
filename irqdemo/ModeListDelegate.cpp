/*
 * Takes the width from the base class and fixes the height.
 */
#include "ModeListDelegate.h"

QSize ModeListDelegate::sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
}
