// Gradle build and settings scripts from the user's project: the code mask
// has one flag a byte, a block found lies between code braces and is found
// alike with a shared mask, and a line added to a block leaves the text
// before the block as it was, with the block found again holding the line.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(GradleBlocks) {
  using namespace Kestrel;
  const AndroidInstaller::CodeMask mask = AndroidInstaller::codeMask(data);
  if (mask.size() != data.size()) Fuzz::fail("the mask has not one flag a byte");
  (void)AndroidInstaller::isAfterLineComment(data, data.size() / 2);
  (void)AndroidInstaller::appendSeparator(data);

  for (const std::string_view name : {std::string_view("dependencies"), std::string_view("repositories")}) {
    const std::optional<AndroidInstaller::Block> block = AndroidInstaller::findBlock(name, data, mask, 0, data.size());
    if (block != AndroidInstaller::findBlock(name, data, 0, data.size())) Fuzz::fail("a shared mask found another");
    if (!block) continue;
    if (block->open >= block->close || data[block->open] != '{' || data[block->close] != '}' || !mask[block->open] ||
        !mask[block->close]) {
      Fuzz::fail("a block not between code braces");
    }
    if (const std::optional<std::string> indent = AndroidInstaller::blockIndent(data, *block)) {
      if (indent->find_first_not_of(" \t") != std::string::npos) Fuzz::fail("an indentation of other bytes");
    }
    // Scripts reach the planner as UTF-8 text; edits of other bytes read
    // them as U+FFFD.
    if (!UnicodeText::isValidUTF8(data)) continue;
    TextEdits edits;
    AndroidInstaller::addLineToBlock("maven()", data, *block, edits);
    const std::string edited = edits.apply(data);
    if (edited.compare(0, block->open, data.substr(0, block->open)) != 0) Fuzz::fail("the text before the block moved");
    const std::optional<AndroidInstaller::Block> again = AndroidInstaller::findBlock(name, edited, 0, edited.size());
    if (!again || again->open != block->open) Fuzz::fail("the edited block is not found again");
    if (edited.substr(again->open, again->close - again->open).find("maven()\n") == std::string::npos) {
      Fuzz::fail("the line is not in the block");
    }
  }
}
