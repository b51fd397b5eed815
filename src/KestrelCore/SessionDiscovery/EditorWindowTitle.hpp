#pragma once
// The project folder and the open file read out of an editor window's title
// ("main.swift — MyApp — Visual Studio Code").

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::EditorWindowTitle {

// Trailing pieces equal to one of these (ignoring case), or to the owning
// application's name, are the editor's, not the project's.
inline constexpr std::array<std::string_view, 7> editorNames = {
    "Visual Studio Code", "Code", "Cursor", "Windsurf", "Zed", "Code - Insiders", "Visual Studio Code - Insiders"};

struct Parsed {
  std::optional<std::string> folder;
  std::optional<std::string> file;

  bool operator==(const Parsed&) const = default;
};

// Pieces between em dashes (then en dashes; hyphens only when neither
// splits the title), trimmed of blanks, empty ones dropped; the editor's
// trailing pieces go, and so do the remote and extension-host suffixes and
// the mark of unsaved changes. The last piece is the folder, the first the
// file when there are two or more.
Parsed parse(std::string_view title, std::string_view app);

}  // namespace Kestrel::EditorWindowTitle
