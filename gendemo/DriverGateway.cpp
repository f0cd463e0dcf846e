/*
 * Gates each library call on the library's state first and the slot second, and tells the user
 * about a refusal unless the library was already released.
 */
#include "DriverGateway.h"

#include <QString>

#include "MessageBox.h"

DriverGateway::DriverGateway(std::function<void(int32_t)> showDriverError)
    : reportError_(std::move(showDriverError)) {}

Mv_Get_ErrorMessage_fn DriverGateway::errorMessageQuery() const {
  // UnbindDriverLibrary leaves the table's addresses in place, so after a release only the state
  // shows that this one is stale.
  return currentState_ == LibraryState::Loaded
             ? DriverEntryTable.Mv_Get_ErrorMessage.address
             : nullptr;
}

bool DriverGateway::canCall(const char *operation, bool slotFilled) const {
  // State goes first: a binding that returned 2 may have filled some slots while the state stays
  // NotLoaded.
  switch (currentState_) {
  case LibraryState::NotLoaded:
    showGendemoError(QStringLiteral(
        "Knihovna morvik_vez01 není zavedena, operaci nelze provést."));
    return false;
  case LibraryState::Released:
    return false;
  case LibraryState::Loaded:
    break;
  }
  if (!slotFilled) {
    showGendemoError(QStringLiteral("Knihovna morvik_vez01 neobsahuje operaci "
                                    "%1, operaci nelze provést.")
                         .arg(QString::fromLatin1(operation)));
    return false;
  }
  return true;
}

void showGendemoError(const QString &text) {
  platform::messageBox(nullptr, text, QStringLiteral("Chyba"),
                       platform::MB_OK | platform::MB_ICONERROR);
}
