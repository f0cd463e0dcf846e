// Message boxes and the plain message dialog. Every box goes through one
// replaceable presenter, so that tests can record boxes instead of waiting
// for a user to close them.
#pragma once

#include <QString>

class QWidget;

namespace platform {

// Flags of messageBox(), combined with |.
enum MessageBoxFlags : unsigned {
  MB_OK = 0x00000000u,
  MB_ICONERROR = 0x00000010u,
};

struct MessageRequest {
  enum class Kind { Box, Plain };
  Kind kind = Kind::Box;
  QWidget *owner = nullptr; // null: the box has no owner window
  QString caption;
  QString text;
  unsigned flags = MB_OK;

  bool hasErrorIcon() const { return (flags & MB_ICONERROR) != 0; }
};

class MessagePresenter {
public:
  virtual ~MessagePresenter() = default;
  // Shows the box and returns when the user has closed it.
  virtual void present(const MessageRequest &request) = 0;
};

// Installs a presenter and returns the one it replaces; null restores the
// presenter that shows real boxes.
MessagePresenter *setMessagePresenter(MessagePresenter *presenter);

// Shows a message box and returns when it is closed. A box with an owner
// blocks input to that window; a box without one leaves every window working
// (its timers keep ticking and its buttons stay clickable).
void messageBox(QWidget *owner, const QString &text, const QString &caption,
                unsigned flags);

// The plain message dialog: the text, the application's name as caption, no
// icon and one OK button. It is modal: until it is closed the application's
// windows take no input, so a second click cannot stack a second dialog and
// the window cannot be closed behind it.
void showMessage(const QString &text);

} // namespace platform
