/*
 * Parks the focus in the constructor and hands it back in the destructor, so controls must be
 * enabled or disabled between the two.
 */
#include "FocusKeeper.h"

#include <algorithm>

namespace platform {

FocusKeeper::FocusKeeper(QWidget *window,
                         std::initializer_list<QWidget *> changing)
    : window_(window) {
  QWidget *focused = window->focusWidget();
  if (!focused ||
      std::find(changing.begin(), changing.end(), focused) == changing.end())
    return;
  focused_ = focused;
  window->setFocus(Qt::OtherFocusReason);
}

FocusKeeper::~FocusKeeper() {
  // Null when nothing was parked, or when QPointer saw the widget deleted meanwhile.
  if (!window_ || !focused_)
    return;
  if (canTakeFocus(focused_)) {
    focused_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The focus chain is a ring, so one lap without a candidate ends the search.
  for (QWidget *next = focused_->nextInFocusChain(); next && next != focused_;
       next = next->nextInFocusChain()) {
    if (canTakeFocus(next)) {
      next->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

bool FocusKeeper::canTakeFocus(const QWidget *widget) const {
  // isVisibleTo() can hold even before the window itself is shown.
  return widget != window_ && window_->isAncestorOf(widget) &&
         widget->isEnabled() && widget->isVisibleTo(window_) &&
         (widget->focusPolicy() & Qt::TabFocus) != 0;
}

} // namespace platform
