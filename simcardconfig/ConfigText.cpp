#include "ConfigText.h"

#include <algorithm>
#include <sstream>

#include "ValueText.h"

namespace {

constexpr size_t kMaxAlignedTables = 4096; // the alignment takes n * m steps

bool isContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isBareKey(const std::string &key) {
  return !key.empty() &&
         std::all_of(key.begin(), key.end(), [](unsigned char c) {
           return std::isalnum(c) || c == '_' || c == '-';
         });
}

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// A [[...]] table (or one of its tables), as opposed to an inline one.
bool isHeaderTable(const toml::node &node) {
  const toml::table *table = node.as_table();
  return table && !table->is_inline();
}

bool isArrayOfTables(const toml::node &node) {
  const toml::array *array = node.as_array();
  return array && !array->empty() &&
         std::all_of(array->begin(), array->end(), isHeaderTable);
}

// Whether the key-value stands alone in its line: with a header table or
// an array of them, it has lines of its own instead.
bool isKeyValue(const toml::node &node) {
  return !isHeaderTable(node) && !isArrayOfTables(node);
}

bool same(const toml::node &a, const toml::node &b) {
  toml::array left, right;
  left.push_back(a);
  right.push_back(b);
  return left == right;
}

std::string keyText(const std::string &key) {
  return isBareKey(key) ? key : ConfigText::valueText(toml::value(key));
}

// The name of a [[device]]-like table, by which tables before and after a
// change are matched; empty when it has none.
std::string nameOf(const toml::node &node) {
  return node.as_table() ? (*node.as_table())["name"].value_or(std::string())
                         : std::string();
}

size_t lastLine(const toml::node &node) {
  size_t last = node.source().end.line;
  if (const toml::table *table = node.as_table()) {
    for (const auto &[key, child] : *table)
      last = std::max(last, lastLine(child));
  } else if (const toml::array *array = node.as_array()) {
    for (const toml::node &child : *array)
      last = std::max(last, lastLine(child));
  }
  return last;
}

// Pairs the tables before and after a change, keeping their order: the
// longest common run of names. -1 for a table without a partner.
std::pair<std::vector<long>, std::vector<long>>
aligned(const toml::array &before, const toml::array &after) {
  const size_t n = before.size(), m = after.size();
  std::vector<std::vector<unsigned>> common(n + 1,
                                            std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      common[i][j] = nameOf(before[i]) == nameOf(after[j])
                         ? common[i + 1][j + 1] + 1
                         : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<long> partnerOfBefore(n, -1), partnerOfAfter(m, -1);
  const auto pair = [&](size_t i, size_t j) {
    partnerOfBefore[i] = static_cast<long>(j);
    partnerOfAfter[j] = static_cast<long>(i);
  };
  // Tables left without a partner between the same two partners are the
  // same tables renamed: paired in order, so that they are edited in
  // place.
  size_t gapBefore = 0, gapAfter = 0;
  const auto pairGap = [&](size_t i, size_t j) {
    for (; gapBefore < i && gapAfter < j; ++gapBefore, ++gapAfter)
      pair(gapBefore, gapAfter);
  };
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (nameOf(before[i]) == nameOf(after[j])) {
      pairGap(i, j);
      pair(i, j);
      gapBefore = ++i, gapAfter = ++j;
    } else if (common[i + 1][j] >= common[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  pairGap(n, m);
  return {partnerOfBefore, partnerOfAfter};
}

// Takes a UTF-8 byte order mark off the front of `text` and returns it (or
// nothing): the reader skips it, but the columns it reports do not count
// it, and every result puts it back.
std::string withoutByteOrderMark(std::string &text) {
  static const std::string mark = "\xEF\xBB\xBF";
  if (text.rfind(mark, 0) != 0)
    return {};
  text.erase(0, mark.size());
  return mark;
}

} // namespace

ConfigText::ConfigText(std::string text)
    : byteOrderMark_(withoutByteOrderMark(text)), text_(std::move(text)),
      document_(toml::parse(text_)),
      newline_(text_.find("\r\n") != std::string::npos ? "\r\n" : "\n") {
  lineStarts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\n')
      lineStarts_.push_back(i + 1);
  }
  insideValue_.assign(lineStarts_.size() + 2, false);
  markValueLines(document_);
}

void ConfigText::markValueLines(const toml::node &node) {
  if (const toml::table *table = node.as_table()) {
    for (const auto &[key, child] : *table)
      markValueLines(child);
  } else if (const toml::array *array = node.as_array()) {
    for (const toml::node &child : *array)
      markValueLines(child);
  } else {
    const size_t end =
        std::min<size_t>(node.source().end.line, insideValue_.size() - 1);
    for (size_t line = node.source().begin.line + 1; line <= end; ++line)
      insideValue_[line] = true;
  }
}

std::string ConfigText::valueText(const toml::node &value) {
  if (const auto *number = value.as_floating_point()) {
    std::string text = valuetext::numberText(number->get());
    if (text.find_first_of(".eEni") == std::string::npos)
      text += ".0"; // still a float when read again
    return text;
  }
  if (const toml::array *array = value.as_array()) {
    std::string text = "[";
    for (const toml::node &element : *array)
      text += (text.size() > 1 ? ", " : "") + valueText(element);
    return text + "]";
  }
  if (const toml::table *table = value.as_table()) {
    std::string text;
    for (const auto &[key, element] : *table)
      text += (text.empty() ? "{ " : ", ") + keyText(std::string(key.str())) +
              " = " + valueText(element);
    return text.empty() ? "{}" : text + " }";
  }
  std::ostringstream out;
  out << toml::toml_formatter(value,
                              toml::toml_formatter::default_flags &
                                  ~toml::format_flags::allow_literal_strings);
  return out.str();
}

size_t ConfigText::lineStart(size_t line) const {
  return line - 1 < lineStarts_.size() ? lineStarts_[line - 1] : text_.size();
}

size_t ConfigText::lineEnd(size_t line) const { return lineStart(line + 1); }

size_t ConfigText::offset(const toml::source_position &position) const {
  // Columns count characters, not bytes.
  size_t at = lineStart(position.line);
  for (size_t column = 1; column < position.column && at < text_.size();
       ++column) {
    ++at;
    while (at < text_.size() && isContinuation(text_[at]))
      ++at;
  }
  return at;
}

std::string_view ConfigText::lineText(size_t line) const {
  const size_t begin = lineStart(line);
  return std::string_view(text_).substr(begin, lineEnd(line) - begin);
}

bool ConfigText::isBlankLine(size_t line) const {
  return line >= 1 && line <= lineStarts_.size() &&
         trimmed(lineText(line)).empty();
}

bool ConfigText::isCommentLine(size_t line) const {
  return line >= 1 && line <= lineStarts_.size() && !insideValue_[line] &&
         trimmed(lineText(line)).rfind('#', 0) == 0;
}

// A header table's lines: its header and everything in it, with the
// comment lines right above the header, which belong to it.
ConfigText::Lines ConfigText::blockLines(const toml::table &table) const {
  Lines lines{table.source().begin.line, lastLine(table)};
  size_t first = lines.first;
  while (first > 1 && isCommentLine(first - 1))
    --first;
  // Comment lines that open the file are the file's, not the table's.
  if (first > 1 || !isCommentLine(1))
    lines.first = first;
  return lines;
}

// Whole lines out, with the blank lines after them.
ConfigText::Splice ConfigText::removal(Lines lines) const {
  while (lines.last < lineStarts_.size() && isBlankLine(lines.last + 1))
    ++lines.last;
  return {lineStart(lines.first), lineEnd(lines.last), {}};
}

std::optional<ConfigText::Splice>
ConfigText::keyValueRemoval(const toml::key &key,
                            const toml::node &value) const {
  // Only a key-value that has its lines to itself (a comment after it
  // goes with it).
  const size_t keyAt = offset(key.source().begin);
  const size_t valueEnd = offset(value.source().end);
  const size_t first = key.source().begin.line, last = value.source().end.line;
  const std::string before(text_, lineStart(first), keyAt - lineStart(first));
  const std::string after = trimmed(
      std::string_view(text_).substr(valueEnd, lineEnd(last) - valueEnd));
  if (!trimmed(before).empty() || (!after.empty() && after[0] != '#'))
    return std::nullopt;
  return Splice{lineStart(first), lineEnd(last), {}};
}

ConfigText::Splice ConfigText::insertionAfter(size_t line,
                                              const std::string &text) const {
  const size_t at = lineEnd(line);
  const bool ended = at == 0 || text_[at - 1] == '\n';
  return {at, at, (ended ? "" : newline_) + text};
}

std::string ConfigText::elementText(const std::string &arrayKey,
                                    const toml::table &element) const {
  // The name and the type first, as a person writes them.
  std::string text = "[[" + keyText(arrayKey) + "]]" + newline_;
  std::vector<std::string> keys;
  for (const char *first : {"name", "type"}) {
    if (element.contains(first))
      keys.emplace_back(first);
  }
  for (const auto &[key, value] : element) {
    if (std::find(keys.begin(), keys.end(), key.str()) == keys.end())
      keys.emplace_back(key.str());
  }
  for (const std::string &key : keys)
    text += keyText(key) + " = " + valueText(*element.get(key)) + newline_;
  return text;
}

bool ConfigText::removeEntry(const toml::key &key, const toml::node &value,
                             Splices &splices) const {
  if (const toml::array *array = value.as_array();
      array && isArrayOfTables(*array)) {
    for (const toml::node &element : *array)
      splices.push_back(removal(blockLines(*element.as_table())));
    return true;
  }
  if (isHeaderTable(value)) {
    splices.push_back(removal(blockLines(*value.as_table())));
    return true;
  }
  const auto splice = keyValueRemoval(key, value);
  if (splice)
    splices.push_back(*splice);
  return splice.has_value();
}

bool ConfigText::insertEntry(const toml::table &into, const std::string &key,
                             const toml::node &value, Splices &splices) const {
  const bool atRoot = &into == &document_;
  if (isKeyValue(value)) {
    // After the table's last key-value, else right after its header.
    if (atRoot)
      return false;
    size_t line = into.source().begin.line;
    for (const auto &[k, v] : into) {
      if (isKeyValue(v))
        line = std::max<size_t>(line, v.source().end.line);
    }
    splices.push_back(insertionAfter(line, keyText(key) + " = " +
                                               valueText(value) + newline_));
    return true;
  }
  // A new table or array of tables goes at the end of the file.
  if (!atRoot)
    return false;
  std::string text;
  if (const toml::array *array = value.as_array()) {
    for (const toml::node &element : *array)
      text += newline_ + elementText(key, *element.as_table());
  } else {
    const toml::table &table = *value.as_table();
    text = newline_ + "[" + keyText(key) + "]" + newline_;
    for (const auto &[k, v] : table) {
      if (!isKeyValue(v))
        return false;
      text += keyText(std::string(k.str())) + " = " + valueText(v) + newline_;
    }
  }
  Splice splice = insertionAfter(lineStarts_.size(), text);
  splice.newTable = true;
  splices.push_back(std::move(splice));
  return true;
}

bool ConfigText::diffTables(const toml::array &before, const toml::array &after,
                            Splices &splices) const {
  if (before.size() > kMaxAlignedTables || after.size() > kMaxAlignedTables)
    return false;
  const auto [partnerOfBefore, partnerOfAfter] = aligned(before, after);
  for (size_t i = 0; i < before.size(); ++i) {
    const toml::table &table = *before[i].as_table();
    const long partner = partnerOfBefore[i];
    if (partner < 0)
      splices.push_back(removal(blockLines(table)));
    else if (!diffTable(table, *after[static_cast<size_t>(partner)].as_table(),
                        splices))
      return false;
  }
  // A new table goes before the next table that stays, else after the
  // last one of the array.
  const std::string arrayKey = [&] {
    for (const auto &[key, value] : document_) {
      if (&value == &before)
        return std::string(key.str());
    }
    return std::string();
  }();
  if (arrayKey.empty())
    return false;
  for (size_t j = 0; j < after.size(); ++j) {
    if (partnerOfAfter[j] >= 0)
      continue;
    if (!isHeaderTable(after[j]))
      return false;
    const std::string text = elementText(arrayKey, *after[j].as_table());
    size_t next = j;
    while (next < after.size() && partnerOfAfter[next] < 0)
      ++next;
    if (next < after.size()) {
      const auto &stays =
          *before[static_cast<size_t>(partnerOfAfter[next])].as_table();
      const size_t at = lineStart(blockLines(stays).first);
      splices.push_back({at, at, text + newline_});
    } else {
      splices.push_back(insertionAfter(lastLine(before), newline_ + text));
    }
  }
  return true;
}

bool ConfigText::diffValue(const toml::node &before, const toml::node &after,
                           Splices &splices) const {
  if (same(before, after))
    return true;
  if (isHeaderTable(before) && after.is_table())
    return diffTable(*before.as_table(), *after.as_table(), splices);
  if (isArrayOfTables(before) && after.is_array())
    return diffTables(*before.as_array(), *after.as_array(), splices);
  if (isHeaderTable(before) || isArrayOfTables(before) ||
      isHeaderTable(after) || isArrayOfTables(after))
    return false;
  const toml::array *was = before.as_array();
  const toml::array *is = after.as_array();
  if (was && is && !was->empty() && !is->empty())
    return diffArrays(*was, *is, splices);
  const toml::table *wasTable = before.as_table();
  const toml::table *isTable = after.as_table();
  std::string text;
  if (wasTable && isTable) {
    // An inline table keeps the order of its keys; new keys go last.
    toml::table ordered;
    std::vector<std::pair<size_t, std::string>> keys;
    for (const auto &[key, value] : *wasTable)
      keys.emplace_back(offset(key.source().begin), std::string(key.str()));
    std::sort(keys.begin(), keys.end());
    text = "{ ";
    bool first = true;
    const auto add = [&](const std::string &key) {
      text += (first ? "" : ", ") + keyText(key) + " = " +
              valueText(*isTable->get(key));
      first = false;
    };
    for (const auto &[at, key] : keys) {
      if (isTable->contains(key))
        add(key);
    }
    for (const auto &[key, value] : *isTable) {
      if (!wasTable->contains(key.str()))
        add(std::string(key.str()));
    }
    text = first ? "{}" : text + " }";
  } else {
    text = valueText(after);
  }
  splices.push_back(
      {offset(before.source().begin), offset(before.source().end), text});
  return true;
}

// Element by element, so that comments inside the array stay: the elements
// both have are changed in place, new ones go after the last element, and
// elements that go are cut from the end of the last one that stays.
bool ConfigText::diffArrays(const toml::array &before, const toml::array &after,
                            Splices &splices) const {
  const size_t common = std::min(before.size(), after.size());
  for (size_t i = 0; i < common; ++i) {
    if (!diffValue(*before.get(i), *after.get(i), splices))
      return false;
  }
  const size_t lastKept = offset(before.get(common - 1)->source().end);
  if (after.size() > common) {
    std::string text;
    for (size_t i = common; i < after.size(); ++i)
      text += ", " + valueText(*after.get(i));
    splices.push_back({lastKept, lastKept, text});
  } else if (before.size() > common) {
    // On the line of the last element that stays, the comma before them
    // goes too; on lines of their own, they go with the comma after them
    // (the one after the last element that stays remains, as TOML allows),
    // and a comment after them stays.
    const toml::source_position &first = before.get(common)->source().begin;
    size_t to = offset(before.get(before.size() - 1)->source().end);
    size_t from = lastKept;
    if (first.line != before.get(common - 1)->source().end.line) {
      from = lineStart(first.line);
      const size_t next = text_.find_first_not_of(" \t", to);
      if (next != std::string::npos && text_[next] == ',')
        to = next + 1;
    }
    splices.push_back({from, to, {}});
  }
  return true;
}

bool ConfigText::diffTable(const toml::table &before, const toml::table &after,
                           Splices &splices) const {
  for (const auto &[key, value] : before) {
    if (!after.contains(key.str()) && !removeEntry(key, value, splices))
      return false;
  }
  for (const auto &[key, value] : after) {
    const toml::node *was = before.get(key.str());
    if (was ? !diffValue(*was, value, splices)
            : !insertEntry(before, std::string(key.str()), value, splices))
      return false;
  }
  return true;
}

std::string ConfigText::applied(Splices splices) const {
  std::stable_sort(splices.begin(), splices.end(),
                   [](const Splice &a, const Splice &b) {
                     return a.begin < b.begin ||
                            (a.begin == b.begin && !a.newTable && b.newTable);
                   });
  std::string result;
  size_t at = 0;
  for (const Splice &splice : splices) {
    if (splice.begin < at)
      return {}; // overlapping changes: checked by the caller's parse
    result.append(text_, at, splice.begin - at);
    result += splice.text;
    at = splice.end;
  }
  result.append(text_, at, std::string::npos);
  return result;
}

std::optional<std::string>
ConfigText::editedTo(const toml::table &changed) const {
  Splices splices;
  if (!diffTable(document_, changed, splices))
    return std::nullopt;
  std::string result = applied(std::move(splices));
  if (trimmed(text_).empty())
    result.erase(0, result.find_first_not_of("\r\n"));
  try {
    if (toml::parse(result) == changed)
      return byteOrderMark_ + result;
  } catch (const toml::parse_error &) {
  }
  return std::nullopt;
}

std::vector<ConfigText::Block>
ConfigText::arrayTableBlocks(const std::string &key) const {
  std::vector<Block> blocks;
  const toml::node *node = document_.get(key);
  if (!node || !isArrayOfTables(*node))
    return blocks;
  const size_t mark = byteOrderMark_.size();
  for (const toml::node &element : *node->as_array()) {
    const size_t first = element.source().begin.line;
    blocks.push_back(
        {mark + lineStart(first), mark + lineEnd(lastLine(element)), first});
  }
  return blocks;
}

std::optional<std::string> ConfigText::withoutEntryAt(size_t line) const {
  // A [[...]] table goes as a whole, so that one fault in it is reported
  // once; of a [table], the key-value at the line.
  std::optional<Lines> found;
  const auto take = [&](Lines lines) {
    if (lines.first <= line && line <= lines.last)
      found = lines;
  };
  for (const auto &[key, value] : document_) {
    if (const toml::array *array = value.as_array()) {
      for (const toml::node &element : *array)
        take({element.source().begin.line, lastLine(element)});
    } else if (isHeaderTable(value)) {
      take({value.source().begin.line, lastLine(value)});
      for (const auto &[innerKey, inner] : *value.as_table()) {
        if (isKeyValue(inner))
          take({innerKey.source().begin.line, inner.source().end.line});
      }
    } else {
      take({key.source().begin.line, lastLine(value)});
    }
  }
  if (!found)
    return std::nullopt;
  std::string result = text_;
  for (size_t i = lineStart(found->first); i < lineEnd(found->last); ++i) {
    if (result[i] != '\n' && result[i] != '\r')
      result[i] = ' ';
  }
  try {
    (void)toml::parse(result);
  } catch (const toml::parse_error &) {
    return std::nullopt;
  }
  return result == text_ ? std::nullopt
                         : std::optional(byteOrderMark_ + result);
}
