// One change of the card's configuration file, from reading it to
// replacing it: the file's lock is held for the transaction's whole life,
// the file must load into the card's library before anything changes, and
// the changed document is written back into the user's own text (comments
// and layout kept), checked by the library and put in place at once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <toml++/toml.h>

#include "CardLibrary.h"
#include "ConfigFile.h"
#include "ConfigLock.h"

class ConfigTransaction {
public:
  // How commit() wrote the file.
  enum class Written {
    Edited,   // the user's text, changed only where the document changed
    Rewritten // written anew: comments and layout were not kept
  };

  // Locks and reads the file that a change of `file` writes (the user's
  // file when none applies yet; its folder is made when missing) and loads
  // it into `library`. Throws CommandError when the file cannot be
  // replaced, or when the library refuses what it holds now.
  ConfigTransaction(CardLibrary &library, const ConfigFile &file);

  // The file as the user and the library name it.
  const std::string &path() const { return writePath_; }
  // The document as read, to be changed and handed to commit().
  toml::table document() const;
  const std::string &originalText() const { return originalText_; }

  // Checks `changed` through the library (every device's settings, then
  // `verify`, which may inspect the library and throw), then replaces the
  // file with it. Throws CommandError, leaving the file as it was.
  Written commit(const toml::table &changed,
                 const std::function<void()> &verify = {});

private:
  CardLibrary &library_;
  std::string writePath_;
  std::string target_; // the file itself, links followed
  std::optional<ConfigLock> lock_;
  std::string originalText_;
};
