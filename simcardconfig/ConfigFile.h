// The configuration file that the command works on: the one the library
// reads (or the one --config names), its text, and its atomic replacement.
#pragma once

#include <optional>
#include <string>

#include <toml++/toml.h>

class ConfigLock;

class ConfigFile {
public:
  // The file --config names; else the file the library reads
  // (MORVIK_VEZ01_CONFIG, else the user's file when it exists); else none:
  // the built-in configuration applies.
  static ConfigFile locate(const std::optional<std::string> &option);

  // Empty when no file applies.
  const std::string &path() const { return path_; }
  bool exists() const;
  // Where a change is written: path(), or the user's file when no file
  // applies yet. Throws CommandError when there is no user folder.
  std::string writePath() const;
  // The file's text; empty when it does not exist. Throws CommandError
  // when it exists but cannot be read or is not a regular file (a folder, a
  // device, a pipe), which is never read.
  std::string readText() const;
  static std::string readText(const std::string &path);

  // The file that writing to `path` changes: links followed to the file
  // they name, which may not exist yet, so that a link stays a link.
  // Throws CommandError on a loop of links.
  static std::string target(const std::string &path);
  // Refuses (CommandError) a `target` that is there but is not a regular
  // file, that its mode protects from writing (also against root), or
  // that has more than one hard link (a replaced file would leave the
  // other names with the old text). A missing file is fine: the change
  // creates it.
  static void checkReplaceable(const std::string &target);
  // Creates the folder of `target` when it is missing. Throws CommandError.
  static void makeFolder(const std::string &target);
  // Removes the temporary file that an interrupted replace of `target`
  // left behind: only the one it recorded in the lock file, never a file
  // of the user's that merely looks like one. Only while holding the
  // file's lock: then no other command has one open.
  static void removeStaleTemporaries(const std::string &target,
                                     ConfigLock &lock);

  // `text` read as the TOML document of `file`. Throws CommandError when
  // it is not TOML.
  static toml::table parse(const std::string &text, const std::string &file);
  // The document as TOML text. toml++ writes it anew: comments and layout
  // of the original are not kept.
  static std::string text(const toml::table &document);
  // Replaces the file `target` (see target()) by `text` at once: a
  // temporary file in the same folder (recorded in `lock`), with the old
  // file's mode, owner and group, renamed over the old one, so that the
  // file is always either the old or the new one. Throws CommandError, also
  // when the owner cannot be kept (a user changing another user's file).
  static void replace(const std::string &target, const std::string &text,
                      ConfigLock &lock);

private:
  explicit ConfigFile(std::string path) : path_(std::move(path)) {}

  std::string path_;
};
