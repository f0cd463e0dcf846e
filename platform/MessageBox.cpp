/*
 * Turns messageBox() and showMessage() calls into a MessageRequest and passes it to the installed
 * presenter, or to the built-in Qt one while none is installed. The Qt presenter returns only once
 * its box is closed.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

namespace platform {

namespace {

class QtMessagePresenter : public MessagePresenter {
public:
  void present(const MessageRequest &request) override {
    QMessageBox box(
        request.hasErrorIcon() ? QMessageBox::Critical : QMessageBox::NoIcon,
        request.caption, request.text, QMessageBox::Ok, request.owner);
    // A Plain request is modal although showMessage() gives it no owner; only an ownerless Box
    // goes on to the local loop.
    if (request.owner || request.kind == MessageRequest::Kind::Plain) {
      box.setWindowModality(Qt::ApplicationModal);
      box.exec();
      return;
    }
    // An ownerless box must not block the other windows: show it without
    // modality and wait in a local event loop until it is closed.
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    // Connected before the box is shown, so that no closing is missed and leaves loop.exec()
    // waiting.
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
  }
};

QtMessagePresenter &defaultPresenter() {
  static QtMessagePresenter presenter;
  return presenter;
}

MessagePresenter *&currentPresenter() {
  static MessagePresenter *presenter = nullptr;
  return presenter;
}

MessagePresenter &presenter() {
  MessagePresenter *current = currentPresenter();
  return current ? *current : defaultPresenter();
}

} // namespace

// The pointer is kept without ownership: the presenter must live until another one, or null, is
// installed.
MessagePresenter *setMessagePresenter(MessagePresenter *presenter) {
  MessagePresenter *previous = currentPresenter();
  currentPresenter() = presenter;
  return previous;
}

void messageBox(QWidget *owner, const QString &text, const QString &caption,
                unsigned flags) {
  presenter().present({MessageRequest::Kind::Box, owner, caption, text, flags});
}

void showMessage(const QString &text) {
  presenter().present({MessageRequest::Kind::Plain, nullptr,
                       QApplication::applicationName(), text, MB_OK});
}

} // namespace platform
