// The error box of the device programs: the library's own caption and text
// for an error code, with the error icon and one OK button.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "morvik_vez01.h"

class QWidget;

namespace platform {

// The buffers that counterdemo and irqdemo give the library for the texts
// of their owned error box: one byte more than the library writes.
inline constexpr size_t kOwnedErrorBoxBufferSize = MV_ERROR_TEXT_SIZE + 1;

struct DriverErrorMessage {
  QString caption;
  QString text;
};

// Asks the library for the caption and text of `code` in two buffers of
// `bufferSize` bytes each; the result of the query is not examined. Both
// texts end inside their buffers whatever the library writes. A library that
// leaves a buffer unwritten, or that cannot be asked (`getErrorMessage`
// null), still gives the user a box that says something: "Chyba" in place of
// an unwritten caption and a text naming the code in place of an unwritten
// text. A text the library wrote empty is shown empty.
DriverErrorMessage driverErrorMessage(int32_t code,
                                      Mv_Get_ErrorMessage_fn getErrorMessage,
                                      size_t bufferSize = MV_ERROR_TEXT_SIZE);

// Shows the message in an error box and returns when the user has closed
// it. With an owner the box blocks that window; without one every window
// stays usable.
void showDriverErrorBox(QWidget *owner, const DriverErrorMessage &message);

// Both steps at once.
void showDriverError(QWidget *owner, int32_t code,
                     Mv_Get_ErrorMessage_fn getErrorMessage,
                     size_t bufferSize = MV_ERROR_TEXT_SIZE);

} // namespace platform
