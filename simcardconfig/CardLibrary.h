// The simulated card's library as the administration command uses it: the
// configuration is loaded into the library itself, so that what the command
// lists and accepts is exactly what the programs will see.
#pragma once

#include <string>
#include <vector>

#include "simcard_control.h"

class CardLibrary {
public:
  struct DeviceType {
    std::string name;
    std::string description; // parameter 3 when the type has it as text
  };

  CardLibrary();

  // Loads configuration text as if read from `file` ("" for the built-in
  // configuration with nothing added). Returns the library's error, empty
  // when it accepted the text. Fault rules and overrides are dropped, so
  // that they do not touch the command's own calls.
  std::string load(const std::string &text, const std::string &file);

  // Through the information operations, as infodemo asks them.
  std::vector<DeviceType> types() const;
  std::vector<simcard::control::RegisteredDevice> devices() const;
  // How many digital ports the type's catalogue gives (parameter 1001);
  // 0 for a type without them.
  int digitalPorts(const std::string &type) const;
  // The registered device of this name; empty name when there is none.
  simcard::control::RegisteredDevice device(const std::string &name) const;
  // What opening the device would find wrong in its settings; empty when
  // nothing.
  std::string settingsError(const std::string &name) const;
  // Opens and closes the device with Mv_Init_Driver as a program does;
  // the library's caption and text of the failure, empty when it opened.
  std::string openError(const std::string &name) const;
};
