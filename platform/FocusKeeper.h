// Keeps the keyboard focus where a user expects it while a window changes
// which of its controls are enabled.
#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

// Qt hands the focus of a control that gets disabled to the next control as
// if the user had pressed Tab, and a text field that gets the focus by Tab
// selects its whole text. For the span of a FocusKeeper the focus is parked
// on the window; at its end it goes back to the control that had it if that
// is still enabled, else to the next enabled control in tab order, and no
// text is selected on the way.
class FocusKeeper {
public:
  explicit FocusKeeper(QWidget *window);
  ~FocusKeeper();
  FocusKeeper(const FocusKeeper &) = delete;
  FocusKeeper &operator=(const FocusKeeper &) = delete;

private:
  bool canTakeFocus(const QWidget *widget) const;

  QPointer<QWidget> window_;
  QPointer<QWidget> focused_;
};

} // namespace platform
