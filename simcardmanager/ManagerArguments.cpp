#include "ManagerArguments.h"

namespace {

struct Option {
  const char *name;
  const char *value; // how --help names its value
  const char *help;
};

const Option kConfig = {"--config", "SOUBOR",
                        "Pracuje s tímto souborem místo souboru, který čte "
                        "knihovna."};
const Option kDevice = {"--device", "NÁZEV",
                        "Otevře okno u nastavení tohoto zařízení."};

} // namespace

ManagerArguments ManagerArguments::parse(const QStringList &arguments) {
  ManagerArguments parsed;
  for (qsizetype index = 0;
       index < arguments.size() && parsed.action_ != Action::Error &&
       parsed.take(arguments, index);
       ++index) {
  }
  return parsed;
}

// Takes the argument at `index` (and its value, which may begin with "-");
// false once nothing more is to be read.
bool ManagerArguments::take(const QStringList &arguments, qsizetype &index) {
  const QString &argument = arguments[index];
  if (argument == "-h" || argument == "--help") {
    action_ = Action::Help;
    return false;
  }
  if (argument == "-v" || argument == "--version") {
    action_ = Action::Version;
    return false;
  }
  for (const Option *option : {&kConfig, &kDevice}) {
    const QString name = option->name;
    QString value;
    if (argument == name) {
      if (index + 1 == arguments.size()) {
        refuse("Volbě " + name + " chybí hodnota " + option->value + ".");
        return false;
      }
      value = arguments[++index];
    } else if (argument.startsWith(name + "=")) {
      value = argument.mid(name.size() + 1);
    } else {
      continue;
    }
    const bool again = option == &kConfig ? config_.has_value() : deviceSet_;
    if (again)
      refuse("Volba " + name + " je zadána víckrát.");
    else if (value.isEmpty())
      refuse("Volbě " + name + " chybí hodnota " + option->value + ".");
    else if (option == &kConfig)
      config_ = value.toStdString();
    else
      device_ = value;
    deviceSet_ = deviceSet_ || option == &kDevice;
    return true;
  }
  refuse(argument.startsWith('-') ? "Neznámá volba „" + argument + "“."
                                  : "Nečekaný argument „" + argument + "“.");
  return false;
}

void ManagerArguments::refuse(const QString &error) {
  action_ = Action::Error;
  error_ = error;
}

QString ManagerArguments::helpText() {
  QString text = "Použití: simcardmanager [--config SOUBOR] [--device NÁZEV]\n"
                 "Správa simulované karty morvik_vez01.\n\n"
                 "Volby:\n";
  for (const Option *option : {&kConfig, &kDevice})
    text += QString("  %1 %2, %1=%2\n      %3\n")
                .arg(option->name, option->value, option->help);
  text += "  -h, --help\n      Vypíše tuto nápovědu.\n"
          "  -v, --version\n      Vypíše verzi programu.\n";
  return text;
}
