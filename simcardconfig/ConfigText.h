// The text of a hand-kept configuration file, changed in place: only the
// values, keys and tables that a command changes are rewritten, so the
// user's comments, order of keys and layout stay as they were.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <toml++/toml.h>

class ConfigText {
public:
  // `text` must be valid TOML (throws toml::parse_error otherwise).
  explicit ConfigText(std::string text);

  // The text changed so that it reads as `changed` and differs from the
  // original only where the documents differ; empty when a change lies in
  // a form of TOML that cannot be edited in place (the caller then writes
  // the document anew). The result is checked by parsing it again.
  std::optional<std::string> editedTo(const toml::table &changed) const;

  // The text with the entry at 1-based `line` (a [[...]] table, or one key
  // of a table) blanked out, line numbers kept, so that the rest can be
  // checked on its own; empty when no such entry can be taken out.
  std::optional<std::string> withoutEntryAt(size_t line) const;

  // Where each [[KEY]] table lies in the text as given (a byte order mark
  // included): from its header to its last line, as byte offsets, and the
  // line of its header. Empty when KEY is not an array of such tables.
  struct Block {
    size_t begin; // offset of the header's line
    size_t end;   // offset after the last line's break
    size_t line;  // 1-based line of the header
  };
  std::vector<Block> arrayTableBlocks(const std::string &key) const;

  // A value as this editor writes it: numbers in their shortest form,
  // strings with double quotes, arrays and inline tables on one line.
  static std::string valueText(const toml::node &value);

private:
  struct Splice {
    size_t begin;
    size_t end;
    std::string text;
    // A new table at the end of the file: after any key inserted at the
    // same place, which belongs to the table above it.
    bool newTable = false;
  };
  using Splices = std::vector<Splice>;
  struct Lines {
    size_t first; // 1-based, inclusive
    size_t last;
  };

  size_t lineStart(size_t line) const;
  size_t lineEnd(size_t line) const; // after its line break
  size_t offset(const toml::source_position &position) const;
  std::string_view lineText(size_t line) const;
  bool isBlankLine(size_t line) const;
  bool isCommentLine(size_t line) const;

  Lines blockLines(const toml::table &table) const;
  Splice removal(Lines lines) const;
  std::optional<Splice> keyValueRemoval(const toml::key &key,
                                        const toml::node &value) const;
  Splice insertionAfter(size_t line, const std::string &text) const;

  bool diffTable(const toml::table &before, const toml::table &after,
                 Splices &splices) const;
  bool diffValue(const toml::node &before, const toml::node &after,
                 Splices &splices) const;
  bool diffArrays(const toml::array &before, const toml::array &after,
                  Splices &splices) const;
  bool diffTables(const toml::array &before, const toml::array &after,
                  Splices &splices) const;
  bool removeEntry(const toml::key &key, const toml::node &value,
                   Splices &splices) const;
  bool insertEntry(const toml::table &into, const std::string &key,
                   const toml::node &value, Splices &splices) const;
  std::string elementText(const std::string &arrayKey,
                          const toml::table &element) const;
  std::string applied(Splices splices) const;

  void markValueLines(const toml::node &node);

  std::string byteOrderMark_; // kept in front of every result
  std::string text_;          // the rest
  toml::table document_;
  // Lines that lie inside a multi-line value (after its first line), which
  // are never comment lines whatever they start with.
  std::vector<bool> insideValue_;
  std::vector<size_t> lineStarts_;
  std::string newline_;
};
