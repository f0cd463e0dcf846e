#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets an environment variable (or, given no value, unsets it) for the
// life of the object, and then puts back what it was before.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char *name, const char *value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)),
        old_(qgetenv(name)) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ScopedEnvironment(const char *name, const QByteArray &value)
      : ScopedEnvironment(name, value.constData()) {}
  ~ScopedEnvironment() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment &) = delete;
  ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
  const char *name_;
  bool had_;
  QByteArray old_;
};
