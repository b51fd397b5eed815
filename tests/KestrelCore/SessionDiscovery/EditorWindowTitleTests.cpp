#include "KestrelCore/SessionDiscovery/EditorWindowTitle.hpp"

#include <gtest/gtest.h>

namespace Kestrel::EditorWindowTitleTests {
namespace {

using Parsed = EditorWindowTitle::Parsed;

TEST(EditorWindowTitle, ReadsFolderAndFile) {
  const struct {
    std::string_view title;
    std::string_view app;
    Parsed parsed;
  } cases[] = {
      {"main.swift — MyApp — Visual Studio Code", "Code", {"MyApp", "main.swift"}},
      {"● main.swift — MyApp — Cursor", "Cursor", {"MyApp", "main.swift"}},
      {"MyApp - Cursor", "Cursor", {"MyApp", std::nullopt}},
      {"Visual Studio Code", "Code", {}},
      {"Cursor", "Cursor", {}},
      // En dashes split inside em-dash pieces; trailing editor pieces go
      // whatever their case, the owner's name among them.
      {"a.ts – src — Proj — code — MyEditor", "myeditor", {"Proj", "a.ts"}},
      {"main.swift — MyApp [Extension Development Host] — Code - Insiders", "Code", {"MyApp", "main.swift"}},
      {"x.py — repo [WSL: Ubuntu] — Visual Studio Code", "Code", {"repo", "x.py"}},
      // Hyphens count only when the dashes leave one piece.
      {"a - b — c", "Zed", {"c", "a - b"}},
      {"file.ts - my-app - Windsurf", "Windsurf", {"my-app", "file.ts"}},
      // One piece left by the dashes: the hyphen split of the whole title
      // stands, which has none.
      {"  \t — MyApp —   ", "Code", {"— MyApp —", std::nullopt}},
      // Trimming comes first, so a lone circle keeps its place.
      {"● ", "Code", {"●", std::nullopt}},
      {"file — ●  [WSL: Ubuntu]", "Code", {}},
      {"MyApp — [WSL: Ubuntu]", "Code", {"[WSL: Ubuntu]", "MyApp"}},
      {"a —  [WSL: Ubuntu]", "Code", {"[WSL: Ubuntu]", "a"}},
      {"", "Code", {}},
  };
  for (const auto& c : cases) {
    const Parsed parsed = EditorWindowTitle::parse(c.title, c.app);
    EXPECT_EQ(parsed.folder, c.parsed.folder) << c.title;
    EXPECT_EQ(parsed.file, c.parsed.file) << c.title;
  }
}

}  // namespace
}  // namespace Kestrel::EditorWindowTitleTests
