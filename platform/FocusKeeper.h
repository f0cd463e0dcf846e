// Keeps the keyboard focus where a user expects it while a window changes
// which of its controls are enabled.
#pragma once

#include <QPointer>
#include <QWidget>
#include <initializer_list>

namespace platform {

// Qt hands the focus of a control that gets disabled to the next control as
// if the user had pressed Tab, and a text field that gets the focus by Tab
// selects its whole text. When the focus is on one of the `changing`
// controls, it is parked on the window for the span of a FocusKeeper; at its
// end it goes back to that control if it is still enabled, else to the next
// enabled control in tab order, and no text is selected on the way. Focus
// anywhere else is left alone, so that a field keeps the focus and the
// selection its user made.
class FocusKeeper {
public:
  FocusKeeper(QWidget *window, std::initializer_list<QWidget *> changing);
  ~FocusKeeper();
  FocusKeeper(const FocusKeeper &) = delete;
  FocusKeeper &operator=(const FocusKeeper &) = delete;

private:
  bool canTakeFocus(const QWidget *widget) const;

  QPointer<QWidget> window_;
  QPointer<QWidget> focused_;
};

} // namespace platform
