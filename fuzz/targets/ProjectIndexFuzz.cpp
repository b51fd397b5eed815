// A project file as the index reads it (the first byte picks its kind), then
// a clue made of the file's own words through the source matcher. Project
// files are the developer's, but a cloned project can hold anything.

#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Enricher/ProjectIndex.hpp"
#include "KestrelCore/Enricher/SourceMatcher.hpp"

KESTREL_FUZZ_TARGET(ProjectIndex) {
  using namespace Kestrel;
  if (data.empty()) return;
  static constexpr std::array<std::string_view, 8> kinds = {"swift", "tsx", "dart", "storyboard",
                                                             "xml",   "kt",  "html", "m"};
  const std::string_view ext = kinds[static_cast<unsigned char>(data[0]) % kinds.size()];
  const std::string_view text = data.substr(1);
  ProjectIndex index;
  index.add(text, "Sources/View." + std::string(ext), ext);
  SourceMatcher::Clue clue;
  for (const ProjectIndex::Entry& entry : index.entries) {
    if (entry.line < 1) Fuzz::fail("an entry without a line");
    if (clue.texts.size() < 3) clue.texts.push_back(entry.value);
    if (clue.identifiers.size() < 2) clue.identifiers.push_back(entry.value);
  }
  clue.typeNames.push_back(std::string(text.substr(0, 40)));
  const SourceMatcher matcher(std::move(index));
  for (const ScoredLocation& found : matcher.candidates(clue, 5)) {
    if (!(found.score >= 0 && found.score <= 1)) Fuzz::fail("a score outside 0 to 1");
  }
  (void)SourceMatcher::similarity(text.substr(0, 64), text.substr(text.size() / 2, 64));
}
