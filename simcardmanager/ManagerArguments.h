// The administration window's command line, read before Qt sees it: Qt's
// application object takes any argument it knows as its own (-reverse,
// -stylesheet=FILE, ...), and a device name may begin with "-". So the
// window takes its own options only, and Qt gets none.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class ManagerArguments {
public:
  enum class Action { Run, Help, Version, Error };

  // `arguments` without the program's name.
  static ManagerArguments parse(const QStringList &arguments);
  // The usage text --help prints, in Czech as the window is.
  static QString helpText();

  Action action() const { return action_; }
  // The file to work on; empty for the file the library reads.
  const std::optional<std::string> &config() const { return config_; }
  // The device to open the window at; empty for none.
  const QString &device() const { return device_; }
  // Why the command line is refused (Action::Error).
  const QString &error() const { return error_; }

private:
  bool take(const QStringList &arguments, qsizetype &index);
  void refuse(const QString &error);

  Action action_ = Action::Run;
  std::optional<std::string> config_;
  QString device_;
  bool deviceSet_ = false;
  QString error_;
};
