#include "DriverErrorBox.h"

#include <vector>

#include "MessageBox.h"

namespace platform {

namespace {

// The first byte of a buffer before the library is asked. A text never
// starts with it (it is no character of UTF-8), so a buffer that still starts
// with it is one the library left unwritten, while a text the library wrote
// empty on purpose starts with its terminator.
constexpr char kUnwrittenMark = '\xff';

bool written(const std::vector<char> &buffer) {
  return buffer.front() != kUnwrittenMark;
}

QString terminatedText(std::vector<char> &buffer) {
  buffer.back() = '\0';
  return QString::fromUtf8(buffer.data());
}

} // namespace

DriverErrorMessage driverErrorMessage(int32_t code,
                                      Mv_Get_ErrorMessage_fn getErrorMessage,
                                      size_t bufferSize) {
  // One byte at least, so that an empty text still has its terminator.
  std::vector<char> caption(bufferSize > 0 ? bufferSize : 1, kUnwrittenMark);
  std::vector<char> text(caption.size(), kUnwrittenMark);
  if (getErrorMessage)
    getErrorMessage(code, caption.data(), text.data());

  // What the library wrote is shown as it is, also an empty text; only a
  // buffer it left alone gets a text of ours.
  DriverErrorMessage message{
      written(caption) ? terminatedText(caption) : QStringLiteral("Chyba"),
      written(text)
          ? terminatedText(text)
          : QStringLiteral("Knihovna nepopsala chybu s kódem %1.").arg(code)};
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
