#include "CardLibrary.h"

#include <cstdlib>
#include <cstring>

#include "StandardErrorMute.h"
#include "morvik_vez01_sim.h"

namespace {

// A text the library wrote into a buffer of MV_NAME_SIZE bytes: a name of
// exactly that length comes without its terminating NUL.
std::string nameText(const char *buffer) {
  return std::string(buffer, strnlen(buffer, MV_NAME_SIZE));
}

// A text of the library's that it copies as snprintf does.
template <class Copy> std::string libraryText(Copy copy) {
  std::string text(copy(nullptr, 0), '\0');
  copy(text.data(), text.size() + 1);
  return text;
}

} // namespace

void CardLibrary::Free::operator()(MvSimConfig *config) const {
  mvSimConfigFree(config);
}

CardLibrary::CardLibrary() {
  // The tools' own calls go into no journal, whatever the configuration
  // names: the journal is a record of what programs do. Set before the
  // library's first use, which reads it.
  setenv("MORVIK_VEZ01_JOURNAL", "/dev/null", 1);
  load("", "");
}

CardLibrary::~CardLibrary() = default;

std::string CardLibrary::load(const std::string &text,
                              const std::string &file) {
  text_ = text;
  file_ = file;
  inForce_ = false;
  MvSimConfig *config = nullptr;
  char error[4096] = {};
  mvSimConfigLoad(text.c_str(), file.c_str(), &config, error, sizeof error);
  config_.reset(config);
  return error;
}

std::vector<CardLibrary::DeviceType> CardLibrary::types() const {
  std::vector<DeviceType> result;
  MvSimTypeEntry entry{};
  for (int32_t i = 0;
       config_ && mvSimConfigType(config_.get(), i, &entry) == MV_OK; ++i) {
    DeviceType type{entry.name, {}};
    double value = 0;
    char text[MV_NAME_SIZE] = {};
    int32_t flags = 0;
    if (mvSimConfigTypeInfo(config_.get(), entry.name, MV_CAT_DESCRIPTION,
                            &value, text, &flags) == MV_OK &&
        (flags & MV_INFO_FLAG_TEXT))
      type.description = nameText(text);
    result.push_back(type);
  }
  return result;
}

std::vector<CardLibrary::Device> CardLibrary::devices() const {
  std::vector<Device> result;
  MvSimDeviceEntry entry{};
  for (int32_t i = 0;
       config_ && mvSimConfigDevice(config_.get(), i, &entry) == MV_OK; ++i)
    result.push_back({entry.name, entry.type, entry.kind});
  return result;
}

int CardLibrary::digitalPorts(const std::string &type) const {
  double value = 0;
  char text[MV_NAME_SIZE] = {};
  int32_t flags = 0;
  if (!config_ ||
      mvSimConfigTypeInfo(config_.get(), type.c_str(), MV_CAT_DIO_PORTS, &value,
                          text, &flags) != MV_OK ||
      !(flags & MV_INFO_FLAG_NUMBER))
    return 0;
  return static_cast<int>(value);
}

CardLibrary::Device CardLibrary::device(const std::string &name) const {
  Device found;
  for (const auto &device : devices()) {
    if (device.name == name)
      found = device;
  }
  return found;
}

std::string CardLibrary::settingsError(const std::string &name) const {
  return libraryText([&](char *text, size_t size) {
    return mvSimConfigDeviceError(config_.get(), name.c_str(), text, size);
  });
}

std::string CardLibrary::openError(const std::string &name) const {
  StandardErrorMute mute;
  // The trial is the library's own open, without the rules that would make
  // it fail on purpose. The text is put in force once for all the trials.
  if (!inForce_) {
    if (!putInForce(text_, file_).empty())
      return {};
    mvSimClearScript();
    inForce_ = true;
  }
  int32_t handle = 0;
  const int32_t code = Mv_Init_Driver(&handle, name.c_str());
  if (code == 0) {
    Mv_Close_Driver(handle);
    return {};
  }
  char caption[MV_ERROR_TEXT_SIZE] = {};
  char text[MV_ERROR_TEXT_SIZE] = {};
  Mv_Get_ErrorMessage(code, caption, text);
  return "kód " + std::to_string(code) + ", " + caption + ": " + text;
}

std::string CardLibrary::putInForce(const std::string &text,
                                    const std::string &file) {
  StandardErrorMute mute;
  char error[4096] = {};
  if (file.empty())
    mvSimReset(text.empty() ? nullptr : text.c_str(), error, sizeof error);
  else
    mvSimResetAsFile(text.c_str(), file.c_str(), error, sizeof error);
  return error;
}

bool CardLibrary::hasOpenDevices() { return mvSimOpenDevices() > 0; }

bool CardLibrary::isUnplugged(const std::string &name) {
  return mvSimIsUnplugged(name.c_str()) == 1;
}

bool CardLibrary::isValidDeviceName(const std::string &name) {
  return mvSimIsValidDeviceName(name.c_str()) == 1;
}

std::string CardLibrary::configFilePath() {
  return libraryText(mvSimConfigFilePath);
}

std::string CardLibrary::userConfigFilePath() {
  return libraryText(mvSimUserConfigFilePath);
}
