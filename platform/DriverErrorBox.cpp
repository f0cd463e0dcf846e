#include "DriverErrorBox.h"

#include <vector>

#include "MessageBox.h"

namespace platform {

namespace {

QString terminatedText(std::vector<char> &buffer) {
  buffer.back() = '\0';
  return QString::fromUtf8(buffer.data());
}

} // namespace

DriverErrorMessage driverErrorMessage(int32_t code,
                                      Mv_Get_ErrorMessage_fn getErrorMessage,
                                      size_t bufferSize) {
  // One byte at least, so that an empty text still has its terminator.
  std::vector<char> caption(bufferSize > 0 ? bufferSize : 1, '\0');
  std::vector<char> text(caption.size(), '\0');
  if (getErrorMessage)
    getErrorMessage(code, caption.data(), text.data());

  DriverErrorMessage message{terminatedText(caption), terminatedText(text)};
  if (message.caption.isEmpty())
    message.caption = QStringLiteral("Chyba");
  if (message.text.isEmpty())
    message.text =
        QStringLiteral("Knihovna nepopsala chybu s kódem %1.").arg(code);
  return message;
}

void showDriverErrorBox(QWidget *owner, const DriverErrorMessage &message) {
  messageBox(owner, message.text, message.caption, MB_OK | MB_ICONERROR);
}

void showDriverError(QWidget *owner, int32_t code,
                     Mv_Get_ErrorMessage_fn getErrorMessage,
                     size_t bufferSize) {
  showDriverErrorBox(owner,
                     driverErrorMessage(code, getErrorMessage, bufferSize));
}

} // namespace platform
