// The configuration file that the command works on: the one the library
// reads (or the one --config names), its text, and its atomic replacement.
#pragma once

#include <optional>
#include <string>

#include <toml++/toml.h>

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
  // when it exists but cannot be read.
  std::string readText() const;

  // The document as TOML text. toml++ writes it anew: comments and layout
  // of the original are not kept.
  static std::string text(const toml::table &document);
  // Replaces the file at `path` by `text` at once: a temporary file in the
  // same folder (created when missing), renamed over the old one, so that
  // the file is always either the old or the new one. Throws CommandError.
  static void replace(const std::string &path, const std::string &text);

private:
  explicit ConfigFile(std::string path) : path_(std::move(path)) {}

  std::string path_;
};
