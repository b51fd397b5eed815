// The project's version catalog is read and edited line by line, never
// parsed as a whole: the planner touches only the lines it owns and keeps
// every other byte of the file.

#include <algorithm>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel {
namespace {

// Strips the given characters from both ends: trimmedOf("  x y ", " ") is "x y", and a text made
// only of them gives an empty view.
std::string_view trimmedOf(std::string_view text, std::string_view characters) noexcept {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) + 1 - first);
}

// Keeps a trailing \r on CRLF lines; isBlankCatalogLine also strips \r, so a line of only "\r"
// counts as blank.
std::string_view trimmedCatalogLine(std::string_view line) noexcept { return trimmedOf(line, " \t"); }

bool isBlankCatalogLine(std::string_view line) noexcept { return trimmedOf(line, " \t\r").empty(); }

// The table a header line opens; none for any other line, arrays of tables
// ("[[") included, which neither open nor end a table.
std::optional<std::string_view> catalogTableName(std::string_view line) noexcept {
  const std::string_view trimmed = trimmedCatalogLine(line);
  // Space inside the brackets is trimmed too, so " [ versions ] " gives "versions"; "[[plugins]]"
  // gives none, and text after the first ']' is ignored.
  if (!trimmed.starts_with('[') || trimmed.starts_with("[[")) return std::nullopt;
  const std::size_t close = trimmed.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return trimmedCatalogLine(trimmed.substr(1, close - 1));
}

// Views into the line given to catalogEntry, valid only while that line lives.
struct CatalogEntryLine {
  std::string_view key;
  std::string_view value;
};

// Quoted keys match their bare form.
std::optional<CatalogEntryLine> catalogEntry(std::string_view line) noexcept {
  // Comment lines are skipped; any other line is split at its first '=', and the value keeps its
  // quotes and anything else that follows on the line.
  if (trimmedCatalogLine(line).starts_with('#')) return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return CatalogEntryLine{trimmedOf(trimmedCatalogLine(line.substr(0, equals)), "\""),
                          trimmedOf(line.substr(equals + 1), " \t\r\n")};
}

// The index of the key's line in the table, with the table.
struct CatalogEntryAt {
  AndroidInstaller::Table table;
  // Empty when the table exists but lacks the key.
  std::optional<std::size_t> line;
};

// nullopt only when the table is missing; the first matching key in the body wins, so later
// duplicates are never seen.
std::optional<CatalogEntryAt> findCatalogEntry(std::string_view table, std::string_view key,
                                               const std::vector<std::string>& lines) {
  const std::optional<AndroidInstaller::Table> found = AndroidInstaller::findTable(table, lines);
  if (!found) return std::nullopt;
  CatalogEntryAt at{*found, std::nullopt};
  for (std::size_t i = found->bodyStart; i < found->bodyEnd; ++i) {
    const std::optional<CatalogEntryLine> entry = catalogEntry(lines[i]);
    if (entry && entry->key == key) {
      at.line = i;
      break;
    }
  }
  return at;
}

std::string quotedCatalogValue(std::string_view text) { return std::string(1, '"').append(text).append(1, '"'); }

}  // namespace

// Splits at each '\n' and drops it; a final newline adds no empty last line, so "a\nb\n" and
// "a\nb" both give {"a", "b"}, "a\n\nb" keeps its empty middle line, and empty text gives no
// lines.
std::vector<std::string> AndroidInstaller::catalogLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t feed = std::min(text.find('\n', from), text.size());
    lines.emplace_back(text.substr(from, feed - from));
    from = feed + 1;
  }
  return lines;
}

std::optional<AndroidInstaller::Table> AndroidInstaller::findTable(std::string_view name,
                                                                   const std::vector<std::string>& lines) {
  // The first header with the name is taken; its body runs to the next header or the end of the
  // file. For {"[versions]", "a = 1", "", "[libraries]"}, versions is {0, 1, 3}.
  for (std::size_t header = 0; header < lines.size(); ++header) {
    if (catalogTableName(lines[header]) != name) continue;
    std::size_t end = header + 1;
    while (end < lines.size() && !catalogTableName(lines[end])) ++end;
    return Table{header, header + 1, end};
  }
  return std::nullopt;
}

std::optional<std::string> AndroidInstaller::catalogValue(std::string_view table, std::string_view key,
                                                          const std::vector<std::string>& lines) {
  const std::optional<CatalogEntryAt> at = findCatalogEntry(table, key, lines);
  if (!at || !at->line) return std::nullopt;
  // The value is returned as written, quotes included.
  return std::string(catalogEntry(lines[*at->line])->value);
}

// Duplicates are kept in order; comment lines and lines without '=' are left out, and a missing
// table gives no entries.
std::vector<std::pair<std::string, std::string>> AndroidInstaller::catalogEntries(
    std::string_view table, const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::optional<Table> found = findTable(table, lines);
  if (!found) return entries;
  for (std::size_t i = found->bodyStart; i < found->bodyEnd; ++i) {
    if (const std::optional<CatalogEntryLine> entry = catalogEntry(lines[i])) {
      entries.emplace_back(entry->key, entry->value);
    }
  }
  return entries;
}

std::optional<std::string> AndroidInstaller::firstTableName(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (const std::optional<std::string_view> name = catalogTableName(line)) return std::string(*name);
  }
  return std::nullopt;
}

// lines must equal catalogLines(text). An existing key has its line rewritten as "key = value"; a
// table without the key gets the entry added; a missing table is created above insertBefore's
// table, or at the end when there is none.
std::string AndroidInstaller::setCatalogEntry(std::string_view table, std::string_view key, std::string_view value,
                                              std::optional<std::string_view> insertBefore, std::string_view text,
                                              std::vector<std::string> lines) {
  std::string entry = std::string(key) + " = " + std::string(value);
  std::string header = std::string(1, '[').append(table).append(1, ']');
  if (const std::optional<CatalogEntryAt> at = findCatalogEntry(table, key, lines)) {
    if (at->line) {
      lines[*at->line] = std::move(entry);
    } else {
      // Blank lines that end the table stay below the new entry.
      std::size_t insertAt = at->table.bodyStart;
      for (std::size_t i = at->table.bodyEnd; i > at->table.bodyStart; --i) {
        if (!isBlankCatalogLine(lines[i - 1])) {
          insertAt = i;
          break;
        }
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
    }
    return joinLines(lines, text);
  }
  if (insertBefore) {
    if (const std::optional<Table> before = findTable(*insertBefore, lines)) {
      // The header, the entry and a blank line go in at the other table's header index, so the new
      // table sits above that table.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before->header),
                   {std::move(header), std::move(entry), std::string()});
      return joinLines(lines, text);
    }
  }
  // A blank line separates the appended table unless the file is empty or already ends in a blank
  // line; every line then gets a newline, so the result always ends in one.
  if (!lines.empty() && !isBlankCatalogLine(lines.back())) lines.emplace_back();
  lines.push_back(std::move(header));
  lines.push_back(std::move(entry));
  std::string joined;
  for (const std::string& line : lines) joined += line + "\n";
  return joined;
}

std::string AndroidInstaller::removeCatalogEntry(std::string_view table, std::string_view key, bool dropEmptyTable,
                                                 std::string_view text, std::vector<std::string> lines) {
  const std::optional<CatalogEntryAt> at = findCatalogEntry(table, key, lines);
  // The text comes back unchanged when the table or the key is missing.
  if (!at || !at->line) return std::string(text);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at->line));
  if (dropEmptyTable) {
    // Only a body line was erased, so the header is still there and the dereference holds.
    const Table left = *findTable(table, lines);
    const auto first = lines.begin() + static_cast<std::ptrdiff_t>(left.header);
    const auto bodyEnd = lines.begin() + static_cast<std::ptrdiff_t>(left.bodyEnd);
    // An emptied table goes with its header and the blank line above it; a table left holding only
    // blank lines loses its header and those lines, while the line above stays.
    if (left.bodyStart == left.bodyEnd) {
      const bool blankBefore = left.header > 0 && isBlankCatalogLine(lines[left.header - 1]);
      lines.erase(blankBefore ? first - 1 : first, bodyEnd);
    } else if (std::all_of(first + 1, bodyEnd, [](const std::string& line) { return isBlankCatalogLine(line); })) {
      lines.erase(first, bodyEnd);
    }
  }
  return joinLines(lines, text);
}

std::string AndroidInstaller::joinLines(const std::vector<std::string>& lines, std::string_view text) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  // A final newline is added only when the text ended in one or was empty, so a file without one
  // keeps that shape.
  if (text.empty() || text.back() == '\n') joined += '\n';
  return joined;
}

AndroidInstaller::PlanPart AndroidInstaller::writeCatalogLibrary(const Files& files) const {
  if (!files.catalog || !files.catalogPath) return {};
  const std::string coordinates = options.group + ":" + options.artifact;
  PlanPart part;
  std::string text = *files.catalog;
  std::vector<std::string> lines = catalogLines(text);
  // Each key is added only when missing; an existing version is left as it is.
  if (!catalogValue("versions", options.catalogVersionKey, lines)) {
    // The marker is set only when the table itself is new, which lets removeCatalogLibrary drop
    // that table once it is empty.
    if (!findTable("versions", lines)) part.markers.emplace_back("created:versions");
    // Above every other table, where a versions table is usually read first.
    const std::optional<std::string> first = firstTableName(lines);
    text = setCatalogEntry("versions", options.catalogVersionKey, quotedCatalogValue(options.version), first, text,
                           lines);
    // Re-split, because setCatalogEntry needs lines that match the text it is given.
    lines = catalogLines(text);
  }
  if (!catalogValue("libraries", options.catalogLibraryKey, lines)) {
    if (!findTable("libraries", lines)) part.markers.emplace_back("created:libraries");
    const std::string value = "{ module = \"" + coordinates + "\", version.ref = \"" + options.catalogVersionKey + "\" }";
    text = setCatalogEntry("libraries", options.catalogLibraryKey, value, std::nullopt, text, lines);
  }
  // When both keys were already present, an empty part is returned.
  if (text == *files.catalog) return {};
  part.changes.push_back({*files.catalogPath, files.catalog, std::move(text)});
  part.summary.push_back(*files.catalogPath + ": adds " + options.catalogLibraryKey + " (" + coordinates +
                         ", version " + options.version + ").");
  return part;
}

AndroidInstaller::PlanPart AndroidInstaller::updateCatalogVersion(const Files& files) const {
  if (!files.catalog || !files.catalogPath) return {};
  const std::vector<std::string> lines = catalogLines(*files.catalog);
  const std::optional<std::string> current = catalogValue("versions", options.catalogVersionKey, lines);
  if (!current) return {};
  // Quotes are trimmed before comparing, so "1.2" as written matches version 1.2 and no change is
  // planned.
  const std::string_view old = trimmedOf(*current, "\"'");
  if (old == options.version) return {};
  PlanPart part;
  part.changes.push_back({*files.catalogPath, files.catalog,
                          setCatalogEntry("versions", options.catalogVersionKey, quotedCatalogValue(options.version),
                                          std::nullopt, *files.catalog, lines)});
  part.summary.push_back(*files.catalogPath + ": updates " + options.artifact + " from " + std::string(old) + " to " +
                         options.version + ".");
  return part;
}

AndroidInstaller::PlanPart AndroidInstaller::removeCatalogLibrary(const Files& files,
                                                                  const std::optional<InstallRecord>& record) const {
  if (!files.catalog || !files.catalogPath || files.othersStillUse) return {};
  const auto marked = [&](std::string_view marker) { return hasMarker(record, marker); };
  std::string text = *files.catalog;
  std::vector<std::string> lines = catalogLines(text);
  bool removedLibrary = false;
  // An entry that does not name the coordinates is not ours.
  const std::optional<std::string> library = catalogValue("libraries", options.catalogLibraryKey, lines);
  if (library && library->find(options.group + ":" + options.artifact) != std::string::npos) {
    text = removeCatalogEntry("libraries", options.catalogLibraryKey, marked("created:libraries"), text, lines);
    lines = catalogLines(text);
    removedLibrary = true;
  }
  // The version stays while a library or plugin still refers to it.
  const std::string& key = options.catalogVersionKey;
  // A reference anywhere in the text, comments included, keeps the version entry.
  const bool stillReferred = text.find("version.ref = \"" + key + "\"") != std::string::npos ||
                             text.find("ref = \"" + key + "\"") != std::string::npos;
  // With an install record, the version may go even when no library was removed, provided nothing
  // refers to it.
  if ((removedLibrary || record) && !stillReferred && catalogValue("versions", key, lines)) {
    text = removeCatalogEntry("versions", key, marked("created:versions"), text, lines);
  }
  if (text == *files.catalog) return {};
  PlanPart part;
  part.changes.push_back({*files.catalogPath, files.catalog, std::move(text)});
  part.summary.push_back(*files.catalogPath + ": removes " + options.catalogLibraryKey + ".");
  return part;
}

}  // namespace Kestrel
