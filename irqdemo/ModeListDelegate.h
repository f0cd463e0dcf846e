// The entries of a counter's mode list, each the fixed height that the form
// gives its drop-down lists, whatever height the style would choose.
#pragma once

#include <QStyledItemDelegate>

class ModeListDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int kItemHeight = 16;

  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
};
