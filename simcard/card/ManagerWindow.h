// The card's administration window, a program of its own (simcardmanager),
// as Mv_Visual_Administrate and Mv_Visual_Parameters open it: started
// without a shell and waited for until the user closes it, or until the
// card ends the wait: closing the device the window was opened at, a reset
// of the card and the card's end (for as long as the waiting thread still
// runs while the process exits) ask the window to close (SIGTERM) and end
// it (SIGKILL) when it is still there after kCloseGrace.
//
// The program is looked for in the package's own layout beside the library
// (the library lives in <prefix>/lib/<arch>/morvik-vez01-examples/, the
// programs in <prefix>/bin/; the build tree has the same layout), where it
// is taken only when nobody but root and the user could have put it there,
// then along PATH. MORVIK_VEZ01_MANAGER, when set, names the program
// instead: an absolute path, for tests and for installations that keep it
// elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simcard {

class ManagerWindow {
public:
  static constexpr const char *kProgram = "simcardmanager";
  // How long a window asked to close may take before it is ended.
  static constexpr std::chrono::milliseconds kCloseGrace{2000};

  // Runs the program with these arguments and waits for it: 0 when it ended
  // with status 0; MV_ERR_NO_DISPLAY without a graphical session,
  // MV_ERR_NO_MANAGER when the program is not there, MV_ERR_MANAGER_FAILED
  // when it could not start or ended otherwise; MV_ERR_DEVICE_CLOSED when
  // the card ended the wait. `handle` is the open device the window is
  // opened at (0 for none): closing it ends the wait, and so does a handle
  // already closed when the wait begins.
  static int32_t run(const std::vector<std::string> &arguments,
                     int32_t handle = 0);

  // Ends the waits for windows opened at the device of `handle`: called
  // once the handle is gone.
  static void deviceClosed(int32_t handle);
  // Ends every wait: the card is reset or ends.
  static void endAllWaits();

  // Where the program is: the file MORVIK_VEZ01_MANAGER names when it is set
  // (an absolute path to a file that exists, else empty: no fall-back),
  // else the package's or PATH's; empty when it is nowhere to be found.
  static std::string locate();
};

} // namespace simcard
