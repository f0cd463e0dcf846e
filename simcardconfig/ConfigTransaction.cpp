#include "ConfigTransaction.h"

#include <filesystem>

#include "CommandError.h"
#include "ConfigText.h"

namespace {

[[noreturn]] void fail(const std::string &message) {
  throw CommandError(ExitStatus::Failed, message);
}

} // namespace

ConfigTransaction::ConfigTransaction(CardLibrary &library,
                                     const ConfigFile &file)
    : library_(library), writePath_(file.writePath()),
      target_(ConfigFile::target(writePath_)) {
  // Checked before the lock file is made beside it, and again under the
  // lock, when nobody else changes it any more.
  ConfigFile::checkReplaceable(target_);
  ConfigFile::makeFolder(target_);
  lock_.emplace(target_);
  ConfigFile::removeStaleTemporaries(target_, *lock_);
  ConfigFile::checkReplaceable(target_);
  // Read from the file itself, which a concurrent change may have made
  // since it was looked for.
  std::error_code missing;
  originalText_ = std::filesystem::exists(target_, missing)
                      ? ConfigFile::readText(target_)
                      : std::string();
  const std::string error = library_.load(originalText_, writePath_);
  if (!error.empty())
    fail("Konfigurace je chybná, nic se nezměnilo: " + error +
         "\nOpravte soubor nejprve ručně (simcardadmin check).");
}

toml::table ConfigTransaction::document() const {
  return ConfigFile::parse(originalText_, writePath_);
}

ConfigTransaction::Written
ConfigTransaction::commit(const toml::table &changed,
                          const std::function<void()> &verify) {
  // The user's text changed in place; written anew only where that cannot
  // be done.
  const std::optional<std::string> edited =
      ConfigText(originalText_).editedTo(changed);
  const std::string text = edited ? *edited : ConfigFile::text(changed);
  std::string error = library_.load(text, writePath_);
  for (const auto &device : library_.devices()) {
    if (error.empty())
      error = library_.settingsError(device.name);
  }
  if (!error.empty())
    fail("Změna nebyla uložena, knihovna by konfiguraci odmítla: " + error);
  if (verify)
    verify();
  ConfigFile::replace(target_, text, *lock_);
  originalText_ = text;
  return edited ? Written::Edited : Written::Rewritten;
}
