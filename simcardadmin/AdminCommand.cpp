#include "AdminCommand.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "CardSchema.h"
#include "CommandError.h"
#include "ConfigText.h"
#include "DeviceRegistry.h"
#include "DeviceSettings.h"
#include "RunningPrograms.h"
#include "ValueText.h"
#include "morvik_vez01.h"

namespace {

using DR = DeviceRegistry;
std::string inQuotes(const std::string &text) { return DR::inQuotes(text); }
std::string kindText(const std::string &kind) { return DR::kindText(kind); }

// "-1" and "-0.5" are values (simcardadmin speed -1), not options.
bool isOption(const std::string &argument) {
  // A lone "-" is too short to be an option and passes as a plain argument.
  return argument.size() > 1 && argument[0] == '-' &&
         !valuetext::parseNumber(argument);
}

// The line of a library error "FILE:LINE: key: message".
std::optional<size_t> errorLine(const std::string &error,
                                const std::string &file) {
  const std::string prefix = file + ":";
  if (error.rfind(prefix, 0) != 0)
    return std::nullopt;
  // With file "a.toml", the error "a.toml:12: speed: ..." has a prefix of 7 bytes and its next
  // colon at 9, so the 2 bytes "12" are parsed.
  const auto line = valuetext::parseWhole(error.substr(
      prefix.size(), error.find(':', prefix.size()) - prefix.size()));
  // Refusing values below 1 also keeps a negative number from wrapping round in the cast to
  // size_t.
  if (!line || *line < 1)
    return std::nullopt;
  return static_cast<size_t>(*line);
}

// Spaces in place of the bytes from `begin` to `end`, line breaks kept.
void blank(std::string &text, size_t begin, size_t end) {
  // The length stays the same too, so byte offsets taken before blanking still fit the text
  // afterwards.
  for (size_t i = begin; i < end; ++i) {
    if (text[i] != '\n' && text[i] != '\r')
      text[i] = ' ';
  }
}

// Whether a piece of text between two tables holds nothing but blank lines
// and comments, which a text checked beside one device can do without.
bool onlyBlankOrComments(std::string_view text) {
  bool comment = false;
  for (const char c : text) {
    if (c == '\n')
      comment = false;
    else if (c == '#')
      comment = true;
    else if (!comment && c != ' ' && c != '\t' && c != '\r')
      return false;
  }
  return true;
}

// A library error about a device checked on its own, whose lines began at
// `checkedFrom` there, told with the line of the file: the device begins
// at `fileLine`.
std::string movedError(const std::string &error, const std::string &file,
                       size_t checkedFrom, size_t fileLine) {
  const std::optional<size_t> line = errorLine(error, file);
  // A line before the device lies in the text placed in front of it, so there is nothing to shift
  // by and the error is passed on as it is.
  if (!line || *line < checkedFrom)
    return error;
  const size_t colon = error.find(':', file.size() + 1);
  return file + ":" + std::to_string(fileLine + *line - checkedFrom) +
         error.substr(colon);
}

[[noreturn]] void fail(const std::string &message) {
  throw CommandError(ExitStatus::Failed, message);
}

const MvSimKey &speedKey() {
  static const MvSimKey key = CardSchema::key("card.speed");
  return key;
}

double defaultSpeed() { return std::stod(speedKey().fallback); }

double speedOf(const toml::table &document) {
  return document["card"]["speed"].value<double>().value_or(defaultSpeed());
}

} // namespace

AdminCommand::AdminCommand(std::vector<std::string> arguments,
                           std::ostream &out, std::ostream &err)
    : arguments_(std::move(arguments)), out_(out), err_(err) {}

AdminCommand::Handler
AdminCommand::handler(const CommandTable::Command &command) {
  static const std::map<std::string, Handler> handlers = {
      {"path", &AdminCommand::showPath},
      {"types", &AdminCommand::listTypes},
      {"devices", &AdminCommand::listDevices},
      {"add", &AdminCommand::addDevice},
      {"remove", &AdminCommand::removeDevice},
      {"show", &AdminCommand::showDevice},
      {"set", &AdminCommand::setDevice},
      {"speed", &AdminCommand::speed},
      {"check", &AdminCommand::check},
      {"unplug", &AdminCommand::unplug},
      {"replug", &AdminCommand::replug},
      {"help", &AdminCommand::help},
  };
  return handlers.at(command.name);
}

int AdminCommand::run() {
  try {
    parseOptions();
    execute();
  } catch (const CommandError &error) {
    err_ << "simcardadmin: " << error.what() << '\n';
    if (error.status() == ExitStatus::Usage)
      err_ << "Nápověda: simcardadmin --help\n";
    return static_cast<int>(error.status());
  } catch (const std::exception &error) {
    // Such as a file system or memory failure: the file is left as it was.
    err_ << "simcardadmin: operace se nezdařila: " << error.what() << '\n';
    return static_cast<int>(ExitStatus::Failed);
  }
  // Not always success: showDevice() sets status_ without throwing, so that its output is
  // completed first.
  return status_;
}

// Options count before and after the command name, until "--". After that even "--help" is an
// ordinary argument, which lets a device name begin with a dash.
void AdminCommand::parseOptions() {
  bool options = true;
  for (size_t i = 0; i < arguments_.size(); ++i) {
    const std::string &argument = arguments_[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "-h" || argument == "--help")) {
      helpWanted_ = true;
    } else if (options && argument == "--config") {
      // The next argument is taken whatever it looks like, and the increment keeps the loop from
      // reading it again as a command or operand.
      if (++i == arguments_.size())
        throw CommandError(ExitStatus::Usage, "Za --config chybí soubor.");
      configOption_ = arguments_[i];
    } else if (options && argument.rfind("--config=", 0) == 0) {
      // 9 is the length of "--config=".
      configOption_ = argument.substr(9);
    } else if (options && argument == "--version") {
      versionWanted_ = true;
    } else if (options && isOption(argument)) {
      // Tested after the known options, so only unknown ones end here; negative numbers fall
      // through to the operands.
      throw CommandError(ExitStatus::Usage,
                         "Neznámá volba " + inQuotes(argument) + ".");
    } else if (commandName_.empty()) {
      commandName_ = argument;
    } else {
      operands_.push_back(argument);
    }
  }
  // Checked once after the loop to cover both spellings, "--config=" and "--config" followed by an
  // empty argument.
  if (configOption_ && configOption_->empty())
    throw CommandError(ExitStatus::Usage, "Za --config chybí soubor.");
}

// The order decides which request wins: the version needs no command, and help for a command comes
// before the operand count, so that "set --help" works without operands.
void AdminCommand::execute() {
  if (versionWanted_) {
    out_ << "simcardadmin " << SIMCARDADMIN_VERSION << '\n';
    return;
  }
  if (commandName_.empty() && helpWanted_)
    return help();
  if (commandName_.empty())
    throw CommandError(ExitStatus::Usage, "Chybí příkaz.");
  const CommandTable::Command *command = CommandTable::find(commandName_);
  if (!command)
    throw CommandError(ExitStatus::Usage,
                       "Neznámý příkaz " + inQuotes(commandName_) + ".");
  if (helpWanted_)
    return CommandTable::printCommandHelp(*command, out_);
  if (operands_.size() < command->minOperands ||
      operands_.size() > command->maxOperands)
    throw CommandError(ExitStatus::Usage,
                       "Použití: " + CommandTable::usage(*command));
  (this->*handler(*command))();
}

void AdminCommand::help() {
  if (operands_.empty())
    return CommandTable::printOverview(out_);
  const CommandTable::Command *command = CommandTable::find(operands_[0]);
  if (!command)
    throw CommandError(ExitStatus::Usage,
                       "Neznámý příkaz " + inQuotes(operands_[0]) + ".");
  CommandTable::printCommandHelp(*command, out_);
}

// Fills file_, originalText_ and library_ together, so later steps can parse the very text the
// library accepted. An empty path stands for the built-in configuration and is no error, while a
// named file must exist.
void AdminCommand::loadForReading() {
  file_ = ConfigFile::locate(configOption_);
  if (!file_->path().empty() && !file_->exists())
    fail("Konfigurační soubor " + file_->path() + " neexistuje.");
  originalText_ = file_->readText();
  const std::string error = library_.load(originalText_, file_->path());
  if (!error.empty())
    fail("Konfigurace je chybná: " + error +
         "\nPodrobnosti vypíše simcardadmin check.");
}

toml::table AdminCommand::loadForWriting() {
  // The transaction is kept in a member because it must outlive this call: save() or
  // DeviceRegistry commits through it later. Callers edit the returned document, and the file
  // changes only at the commit.
  change_.emplace(library_, ConfigFile::locate(configOption_));
  return change_->document();
}

void AdminCommand::save(const toml::table &document,
                        const std::function<void()> &verify) {
  noteRewritten(change_->commit(document, verify));
}

// Goes to the error stream, so the normal output holds only the result.
void AdminCommand::noteRewritten(ConfigTransaction::Written written) {
  if (written == ConfigTransaction::Written::Rewritten)
    err_ << "Poznámka: soubor byl zapsán znovu; komentáře a původní úprava "
            "textu se nezachovaly.\n";
}

void AdminCommand::showPath() {
  file_ = ConfigFile::locate(configOption_);
  if (file_->path().empty()) {
    // Fetched before anything is printed, so that a failure leaves no half-written line.
    const std::string writePath = file_->writePath(); // may fail: print after
    out_ << "(vestavěná konfigurace; změny se zapíší do " << writePath << ")\n";
  } else {
    out_ << file_->path()
         << (file_->exists() ? "" : " (soubor zatím neexistuje)") << '\n';
  }
}

void AdminCommand::listTypes() {
  loadForReading();
  const std::vector<CardLibrary::DeviceType> types = library_.types();
  // Widths are counted in characters, not bytes, since accented letters take more than one byte in
  // UTF-8.
  size_t width = 0;
  for (const auto &type : types)
    width = std::max(width, valuetext::characterCount(type.name));
  for (const auto &type : types) {
    // A type without a description is printed unpadded, which avoids trailing spaces.
    if (type.description.empty())
      out_ << type.name << '\n';
    else
      out_ << valuetext::padded(type.name, width) << "  " << type.description
           << '\n';
  }
}

void AdminCommand::unplug() { requestPlug(false); }

void AdminCommand::replug() { requestPlug(true); }

// Every running program of this user is asked; those that do not know the
// name (another configuration) are left out of the report, those that
// could not answer are named on the error output.
void AdminCommand::requestPlug(bool plugIn) {
  const std::string &name = operands_[0];
  if (!CardLibrary::isValidDeviceName(name))
    throw CommandError(ExitStatus::Usage,
                       "Neplatný název zařízení " + inQuotes(name) + ".");
  size_t reached = 0;
  for (const RunningPrograms::Answer &answer :
       RunningPrograms::requestPlug(name, plugIn)) {
    const std::string process =
        (answer.program.empty() ? "program" : answer.program) + " (proces " +
        std::to_string(answer.pid) + ")";
    if (answer.code == MV_OK) {
      out_ << name << (plugIn ? ": připojeno v " : ": odpojeno v ") << process
           << '\n';
      ++reached;
    } else if (answer.code == MV_ERR_BUSY) {
      err_ << "simcardadmin: " << process << " neodpověděl (je zastaven?)\n";
    } else if (answer.code != MV_ERR_UNKNOWN_DEVICE &&
               answer.code != MV_ERR_NOT_RUNNING) {
      err_ << "simcardadmin: " << process << " odmítl požadavek (kód "
           << answer.code << ")\n";
    }
  }
  if (reached == 0)
    fail("Žádný běžící program tohoto uživatele nemá otevřené zařízení karty "
         "se zaregistrovaným názvem " +
         inQuotes(name) + ".");
}

void AdminCommand::listDevices() {
  loadForReading();
  const auto devices = library_.devices();
  size_t nameWidth = 0, typeWidth = 0;
  for (const auto &device : devices) {
    nameWidth = std::max(nameWidth, valuetext::characterCount(device.name));
    typeWidth = std::max(typeWidth, valuetext::characterCount(device.type));
  }
  for (const auto &device : devices)
    out_ << valuetext::padded(device.name, nameWidth) << "  "
         << valuetext::padded(device.type, typeWidth) << "  "
         << kindText(device.kind) << '\n';
}

void AdminCommand::addDevice() {
  const std::string &name = operands_[0];
  const std::string &type = operands_[1];
  // Bad names are refused before the file is locked.
  DR::checkNames(name, type);
  loadForWriting();
  DeviceRegistry registry(library_, *change_);
  // False means the same name and type are registered already. Nothing was written then, so there
  // is no rewrite to note.
  if (!registry.add(name, type)) {
    out_ << "Zařízení " << inQuotes(name) << " už je zaregistrováno pro typ "
         << type << "; nic se nemění.\n";
    return;
  }
  // The registry has committed the change itself, so save() is not called here.
  noteRewritten(registry.written());
  out_ << "Zařízení " << inQuotes(name) << " (typ " << type
       << ") je zaregistrováno v souboru " << change_->path() << ".\n";
}

void AdminCommand::removeDevice() {
  const std::string &name = operands_[0];
  loadForWriting();
  DeviceRegistry registry(library_, *change_);
  const bool builtin = registry.remove(name);
  noteRewritten(registry.written());
  out_ << "Zařízení " << inQuotes(name) << " je odebráno ze souboru "
       << change_->path() << ".\n";
  // Removing a built-in name affects the other built-in devices too, so the user is told about
  // that wider change.
  if (builtin)
    out_ << "Vestavěná zařízení jsou vypnuta (builtin_devices = 0); ostatní "
            "vestavěná zařízení jsou zapsána v souboru.\n";
}

void AdminCommand::showDevice() {
  loadForReading();
  const auto device = DR::registered(library_, operands_[0]);
  toml::table document = ConfigFile::parse(originalText_, file_->path());
  static const toml::table none;
  const toml::table *table = DR::deviceTable(document, device.name);
  std::vector<DeviceSettings::Line> lines =
      DeviceSettings::describe(device.kind, table ? *table : none);
  lines.push_back({"speed", valuetext::numberText(speedOf(document)),
                   speedOf(document) == defaultSpeed()});
  size_t width = 0;
  for (const auto &line : lines)
    width = std::max(width, line.key.size() + 3 + line.value.size());
  out_ << device.name << ": typ " << device.type << ", "
       << kindText(device.kind) << " zařízení\n";
  for (const auto &line : lines) {
    const std::string text = line.key + " = " + line.value;
    const char *note =
        line.key == "speed"
            ? (line.isDefault ? "  (výchozí; celá karta)" : "  (celá karta)")
            : (line.isDefault ? "  (výchozí)" : "");
    out_ << "  " << (*note ? valuetext::padded(text, width) + note : text)
         << '\n';
  }
  const std::string error = library_.settingsError(device.name);
  if (!error.empty()) {
    err_ << "Chyba nastavení: " << error << '\n';
    status_ = static_cast<int>(ExitStatus::Failed);
  }
}

void AdminCommand::setDevice() {
  const std::string &name = operands_[0];
  // All operands are parsed before the file is locked, so one malformed operand stops the command
  // before any change.
  std::vector<DeviceSettings::Change> changes;
  for (size_t i = 1; i < operands_.size(); ++i)
    changes.push_back(DeviceSettings::parse(operands_[i]));
  toml::table document = loadForWriting();
  const auto device = DR::registered(library_, name);
  // Every key is checked against the device's kind before the first is applied. An empty
  // deviceKind means the key is not bound to one kind.
  for (const auto &change : changes) {
    if (!change.deviceKind.empty() && change.deviceKind != device.kind)
      fail("Klíč " + change.key + " platí jen pro " +
           kindText(change.deviceKind) + " zařízení; " + inQuotes(name) +
           " je " + kindText(device.kind) + " zařízení typu " + device.type +
           ".");
  }
  // The reference points into the local document, so the changes reach the file only when that
  // document is saved.
  toml::table &table = DR::settingsTable(document, device);
  for (const auto &change : changes)
    DeviceSettings::apply(change, table, change_->path());
  save(document);
  out_ << "Nastavení zařízení " << inQuotes(name) << " je uloženo v souboru "
       << change_->path() << ".\n";
}

void AdminCommand::speed() {
  if (operands_.empty()) {
    loadForReading();
    const toml::table document =
        ConfigFile::parse(originalText_, file_->path());
    out_ << "speed = " << valuetext::numberText(speedOf(document))
         << (speedOf(document) == defaultSpeed() ? "  (výchozí)" : "") << '\n';
    return;
  }
  // The card's own verdict, so that the command refuses what the library
  // would refuse, for the same reason.
  const auto value = valuetext::parseNumber(operands_[0]);
  if (!value ||
      CardSchema::verdict(speedKey(), operands_[0]) != MV_SIM_VALUE_ACCEPTED)
    throw CommandError(ExitStatus::Usage, "Rychlost " + inQuotes(operands_[0]) +
                                              " neplatí: očekává se " +
                                              speedKey().ruleCzech + ".");
  toml::table document = loadForWriting();
  DR::cardTable(document).insert_or_assign("speed", *value);
  save(document);
  out_ << "Rychlost času karty je " << valuetext::numberText(*value)
       << " (soubor " << change_->path() << ").\n";
}

void AdminCommand::check() {
  const std::string path = operands_.empty()
                               ? ConfigFile::locate(configOption_).path()
                               : operands_[0];
  if (path.empty()) {
    const std::string error = library_.load("", "");
    if (!error.empty())
      fail("Vestavěná konfigurace je chybná: " + error);
    out_ << "Žádný konfigurační soubor: platí vestavěná konfigurace, která je "
            "v pořádku.\n";
    return;
  }
  file_ = ConfigFile::locate(path);
  if (!file_->exists())
    fail("Soubor " + path + " neexistuje.");
  const std::string text = file_->readText();
  size_t errors = loadReportingErrors(text, path);
  // Each device is opened and closed on trial below; a monitor has nothing
  // to show of that, and publishing each one would cost more than the
  // trial itself.
  ::setenv("MORVIK_VEZ01_MONITOR", "0", 1);
  const auto devices = library_.devices();
  for (const auto &device : devices) {
    std::string error = library_.settingsError(device.name);
    if (error.empty()) {
      const std::string open = library_.openError(device.name);
      if (!open.empty())
        error = path + ": zařízení " + inQuotes(device.name) +
                " nelze otevřít: " + open;
    }
    if (!error.empty()) {
      err_ << error << '\n';
      ++errors;
    }
  }
  if (errors > 0)
    fail("Konfigurace je chybná (chyby: " + std::to_string(errors) + ").");
  out_ << path << ": konfigurace je v pořádku (typy zařízení: "
       << library_.types().size() << ", zařízení: " << devices.size() << ").\n";
  const toml::table document = ConfigFile::parse(text, path);
  const toml::array *faults = document["fault"].as_array();
  if (faults && !faults->empty())
    err_ << "Pozor: pravidla [[fault]] (" << faults->size()
         << ") nechají volání knihovny selhat.\n";
}

// Loads the file's text; when the library refuses it, prints every error
// once and leaves the library holding the rest. The [[device]] tables are
// checked one by one, each beside the rest of the file without the other
// devices, so that a file of many faulty devices takes time in proportion
// to its length. Returns the number of errors.
size_t AdminCommand::loadReportingErrors(const std::string &text,
                                         const std::string &path) {
  if (library_.load(text, path).empty())
    return 0;
  std::vector<ConfigText::Block> devices;
  try {
    devices = ConfigText(text).arrayTableBlocks("device");
  } catch (const toml::parse_error &) {
  }
  std::string rest = text;
  for (const auto &device : devices)
    blank(rest, device.begin, device.end);
  size_t errors = reportEachError(rest, path, 0);
  // The rest without the devices' lines, and without the blank lines and
  // comments between them: each device is checked beside this text, which
  // must not grow with the number of devices.
  std::string others;
  size_t at = 0;
  for (const auto &device : devices) {
    const std::string_view between(rest.data() + at, device.begin - at);
    if (!onlyBlankOrComments(between))
      others.append(between);
    at = device.end;
  }
  others.append(rest, at, std::string::npos);
  if (!others.empty() && others.back() != '\n')
    others += '\n';
  const size_t firstLine =
      static_cast<size_t>(std::count(others.begin(), others.end(), '\n')) + 1;
  for (const auto &device : devices) {
    const std::string own =
        text.substr(device.begin, device.end - device.begin);
    const std::string error = library_.load(others + own, path);
    if (error.empty()) {
      rest.replace(device.begin, own.size(), own);
      continue;
    }
    err_ << movedError(error, path, firstLine, device.line) << '\n';
    ++errors;
  }
  return reportEachError(rest, path, errors);
}

// Loads `rest`, and after each error again without the entry the error
// names (its lines blanked, so that later errors keep their line numbers),
// until it loads: every error is printed. Returns `errors` and the number
// of errors printed.
size_t AdminCommand::reportEachError(std::string &rest, const std::string &path,
                                     size_t errors) {
  for (;; ++errors) {
    const std::string error = library_.load(rest, path);
    if (error.empty())
      return errors;
    err_ << error << '\n';
    const std::optional<size_t> line = errorLine(error, path);
    std::optional<std::string> smaller;
    try {
      if (line)
        smaller = ConfigText(rest).withoutEntryAt(*line);
    } catch (const toml::parse_error &) {
    }
    // Without a line, a removable entry or readable TOML the loop cannot go on, so the check ends
    // here. The error just printed is not yet in the count: with 2 before it, the message says 3.
    if (!smaller)
      fail("Konfigurace je chybná (chyby: " + std::to_string(errors + 1) +
           ").");
    rest = *smaller;
  }
}
