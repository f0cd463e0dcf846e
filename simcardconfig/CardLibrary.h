// The simulated card's library as the administration tools use it, through
// its exported C interface only: a configuration text is checked by the
// library's own reader, so that what the tools list and accept is exactly
// what the programs will see, and checking never resets the card: devices
// open in the same process stay open.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct MvSimConfig;

class CardLibrary {
public:
  struct DeviceType {
    std::string name;
    std::string description; // parameter 3 when the type has it as text
  };
  struct Device {
    std::string name;
    std::string type;
    std::string kind; // of its type: "multifunction" or "counter"
  };

  CardLibrary();
  ~CardLibrary();
  CardLibrary(const CardLibrary &) = delete;
  CardLibrary &operator=(const CardLibrary &) = delete;

  // Checks configuration text as if read from `file` ("" for the built-in
  // configuration with nothing added) and keeps it for the questions below.
  // Returns the library's error, empty when it accepted the text; a refused
  // text leaves no devices and no types.
  std::string load(const std::string &text, const std::string &file);

  // The types and devices of the text last loaded.
  std::vector<DeviceType> types() const;
  std::vector<Device> devices() const;
  // How many digital ports the type's catalogue gives; 0 for a type without
  // them.
  int digitalPorts(const std::string &type) const;
  // The registered device of this name; empty name when there is none.
  Device device(const std::string &name) const;
  // What opening the device would find wrong in its settings; empty when
  // nothing.
  std::string settingsError(const std::string &name) const;
  // Puts the text last loaded in force in this process's card and opens and
  // closes the device with Mv_Init_Driver as a program does: the library's
  // caption and text of the failure, empty when it opened. The first trial
  // after a load resets the card, closing every device the process has
  // open; the administration command alone uses it.
  std::string openError(const std::string &name) const;

  // Puts a configuration text in force in this process's card as a program
  // with that file gets it, its fault and override rules included; the
  // card's error, empty when it accepted the text. This resets the card,
  // closing every device the process has open.
  static std::string putInForce(const std::string &text,
                                const std::string &file);
  // Whether this process has a device open: putInForce would close it.
  static bool hasOpenDevices();
  // Whether the device of this name is unplugged in this process's card
  // (putInForce would plug it in again).
  static bool isUnplugged(const std::string &name);

  // The card's rule for device names and the configuration file the card
  // reads (the user's own whether it exists or not).
  static bool isValidDeviceName(const std::string &name);
  static std::string configFilePath();
  static std::string userConfigFilePath();

private:
  struct Free {
    void operator()(MvSimConfig *config) const;
  };
  std::unique_ptr<MvSimConfig, Free> config_;
  std::string text_;
  std::string file_;
  // Whether openError put the text last loaded in force already.
  mutable bool inForce_ = false;
};
