/*
 * Extracts the folder, and the file when shown, from an editor window title. parse splits the
 * title at em and en dashes, falling back to " - " when that leaves one piece, trims the pieces,
 * drops trailing ones naming an editor or the given app, then strips a few markers. The last piece
 * is the folder and the first the file, e.g. "main.cpp — kestrel — Cursor" with app "Cursor" gives
 * folder "kestrel" and file "main.cpp".
 */
#include "KestrelCore/SessionDiscovery/EditorWindowTitle.hpp"

#include <algorithm>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::EditorWindowTitle {
namespace {

// Splits every piece at `separator`, keeping the order.
std::vector<std::string_view> splitPieces(const std::vector<std::string_view>& pieces, std::string_view separator) {
  std::vector<std::string_view> split;
  for (std::string_view piece : pieces) {
    // Splits repeatedly, so "a — b — c" gives three pieces.
    for (std::size_t at = piece.find(separator); at != std::string_view::npos; at = piece.find(separator)) {
      split.push_back(piece.substr(0, at));
      piece.remove_prefix(at + separator.size());
    }
    split.push_back(piece);
  }
  return split;
}

std::vector<std::string> trimmedPieces(const std::vector<std::string_view>& pieces) {
  std::vector<std::string> kept;
  for (std::string_view piece : pieces) {
    // Pieces that are only blanks are dropped.
    const std::string_view trimmed = UnicodeText::trimmedBlanks(piece);
    if (!trimmed.empty()) kept.emplace_back(trimmed);
  }
  return kept;
}

// One pass, left to right: text that meets across a deleted occurrence is
// not searched again.
void eraseAll(std::string& text, std::string_view part) {
  std::string kept;
  std::size_t from = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
    kept.append(text, from, at - from);
    from = at + part.size();
  }
  // from stays 0 only when nothing was found, so the text is left unchanged.
  if (from == 0) return;
  kept.append(text, from);
  text = std::move(kept);
}

}  // namespace

Parsed parse(std::string_view title, std::string_view app) {
  std::vector<std::string> pieces = trimmedPieces(splitPieces(splitPieces({title}, " \u2014 "), " \u2013 "));
  // The hyphen split applies only when the dashes gave a single piece, e.g. "main.cpp - kestrel".
  if (pieces.size() == 1) pieces = trimmedPieces(splitPieces({title}, " - "));

  std::vector<std::string> names;
  for (std::string_view name : editorNames) names.push_back(UnicodeText::lowercased(name));
  names.push_back(UnicodeText::lowercased(app));
  // Compared lower-cased and repeated, so several trailing editor names all go.
  while (!pieces.empty() && std::find(names.begin(), names.end(), UnicodeText::lowercased(pieces.back())) != names.end()) {
    pieces.pop_back();
  }

  for (std::string& piece : pieces) {
    eraseAll(piece, " [Extension Development Host]");
    eraseAll(piece, " [WSL: Ubuntu]");
    if (piece.starts_with("\u25CF ")) piece.erase(0, std::string_view("\u25CF ").size());
  }
  // No pieces, or a last piece emptied by the marker removal, means no folder and no file.
  if (pieces.empty() || pieces.back().empty()) return {};
  Parsed parsed;
  parsed.folder = pieces.back();
  if (pieces.size() > 1) parsed.file = pieces.front();
  return parsed;
}

}  // namespace Kestrel::EditorWindowTitle
