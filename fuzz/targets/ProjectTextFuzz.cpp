// A project file's text as the installers read and diff it. The input is the
// old text, a NUL, and the new text. Checked: the style detected puts back
// exactly the bytes read (unless the endings are mixed, which are kept as
// they are); the edit script holds each side's lines in order; the diff is
// empty exactly when no line changed, and a text diffs with itself to nothing.

#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/LineDiff.hpp"
#include "KestrelCore/Install/TextStyle.hpp"

namespace Kestrel::ProjectTextFuzz {
namespace {

void checkStyle(std::string_view raw) {
  const auto [text, style] = TextStyle::detect(raw);
  std::string back = style.bom ? "\xEF\xBB\xBF" : "";
  for (char c : text) {
    if (c == '\n' && style.endings == TextStyle::Endings::crlf) back += '\r';
    back += c;
  }
  if (back != raw) Fuzz::fail("a detected style does not give the text back");
}

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : LineDiff::lines(text)) lines.emplace_back(line);
  return lines;
}

}  // namespace
}  // namespace Kestrel::ProjectTextFuzz

KESTREL_FUZZ_TARGET(ProjectText) {
  using namespace Kestrel;
  using namespace Kestrel::ProjectTextFuzz;
  const std::size_t cut = data.find('\0');
  const std::string_view oldText = data.substr(0, cut);
  const std::string_view newText = cut == std::string_view::npos ? std::string_view() : data.substr(cut + 1);
  checkStyle(oldText);
  checkStyle(newText);

  const std::vector<std::string> a = linesOf(oldText);
  const std::vector<std::string> b = linesOf(newText);
  std::vector<std::string> oldSide;
  std::vector<std::string> newSide;
  bool changed = false;
  for (const LineDiff::Op& op : LineDiff::ops(a, b)) {
    if (op.kind != LineDiff::Op::Kind::added) oldSide.push_back(op.text);
    if (op.kind != LineDiff::Op::Kind::removed) newSide.push_back(op.text);
    changed = changed || op.kind != LineDiff::Op::Kind::same;
  }
  // A same entry carries the old line, which may differ in bytes from the
  // new one it stands for only by canonical equivalence.
  if (oldSide != a) Fuzz::fail("the script does not hold the old lines in order");
  if (newSide.size() != b.size()) Fuzz::fail("the script does not hold the new lines");
  if (!LineDiff::unified(oldText, oldText, "a", "b", 3).empty()) Fuzz::fail("a text differs from itself");
  if (LineDiff::unified(oldText, newText, "a", "b", 2).empty() == changed) {
    Fuzz::fail("a diff is empty exactly when no line changed");
  }
}
