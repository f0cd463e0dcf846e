// A failure that ends the command: the message for the user and the exit
// status it ends with.
#pragma once

#include <stdexcept>
#include <string>

enum class ExitStatus : int {
  Success = 0,
  Failed = 1, // an invalid configuration, or an operation that failed
  Usage = 2,  // a wrong command line: command, arguments or values
};

class CommandError : public std::runtime_error {
public:
  CommandError(ExitStatus status, const std::string &message)
      : std::runtime_error(message), status_(status) {}

  ExitStatus status() const { return status_; }

private:
  ExitStatus status_;
};
