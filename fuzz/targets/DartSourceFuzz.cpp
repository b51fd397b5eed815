// Dart entry files read from the user's project. Checked: the code mask has
// one entry per byte; a found call lies in code, in order, between its own
// parentheses, and the one reading made for walking all calls finds the same
// ones; a wrap that changes the text leaves the wrap call in it and
// no runApp call unwrapped; the unwrap reports a change exactly when the
// text differs, and leaves the text that searching it afresh after each wrap
// taken out leaves.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DartSourceFuzz {
namespace {

// The unwrap read the slow way: after each wrap taken out, the text is read
// afresh from the start. The text left, and whether a wrap with more than one
// argument stayed.
std::pair<std::string, bool> unwrappedAfresh(std::string_view data) {
  std::string text(data);
  bool kept = false;
  std::size_t offset = 0;
  while (const auto call = FlutterInstaller::findCall("QuiboFlutter.wrap", text, offset)) {
    const std::string argument = text.substr(call->open + 1, call->close - call->open - 1);
    const FlutterInstaller::CodeMask mask = FlutterInstaller::codeMask(argument);
    int depth = 0;
    bool second = false;
    for (std::size_t i = 0; i < argument.size() && !second; ++i) {
      if (!mask[i]) continue;
      const char c = argument[i];
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') --depth;
      if (c == ',' && depth == 0) {
        second = !UnicodeText::trimmedWhiteSpace(std::string_view(argument).substr(i + 1)).empty();
      }
    }
    if (second) {
      kept = true;
      offset = call->close + 1;
      continue;
    }
    text = text.substr(0, call->name) + argument + text.substr(call->close + 1);
    offset = call->name;
  }
  if (!kept) {
    std::vector<std::string> lines = SeparatedText::pieces(text, '\n');
    const auto imports = std::erase_if(lines, [](const std::string& line) {
      return UnicodeText::trimmedWhiteSpace(line) == FlutterInstaller::importLine;
    });
    if (imports > 0) text = SeparatedText::joined(lines, "\n");
  }
  return {text, kept};
}

}  // namespace
}  // namespace Kestrel::DartSourceFuzz

KESTREL_FUZZ_TARGET(DartSource) {
  using namespace Kestrel;
  const FlutterInstaller::CodeMask mask = FlutterInstaller::codeMask(data);
  if (mask.size() != data.size()) Fuzz::fail("the mask does not cover every byte");
  const FlutterInstaller::DartCode code(data);
  std::size_t offset = 0;
  for (int calls = 0; calls < 64; ++calls) {
    const auto call = FlutterInstaller::findCall("runApp", data, offset, mask);
    if (code.findCall("runApp", offset) != call) Fuzz::fail("the one reading finds another call");
    if (!call) break;
    if (call->name < offset || call->open <= call->name || call->close <= call->open || call->close >= data.size() ||
        data[call->open] != '(' || data[call->close] != ')' || !mask[call->name] || !mask[call->open] ||
        !mask[call->close]) {
      Fuzz::fail("a call out of place");
    }
    offset = call->close + 1;
  }
  const FlutterInstaller::WrapResult wrapped = FlutterInstaller::wrapMain(data);
  if (wrapped.changed) {
    if (!FlutterInstaller::isWrapped(wrapped.source)) Fuzz::fail("a wrap without the wrap call");
    if (wrapped.reason) Fuzz::fail("a wrap with a reason");
    if (FlutterInstaller::hasUnwrappedRunApp(wrapped.source)) Fuzz::fail("a runApp call left unwrapped");
  } else if (wrapped.source != data) {
    Fuzz::fail("an unchanged wrap changed the text");
  }
  const FlutterInstaller::UnwrapResult unwrapped = FlutterInstaller::unwrapMain(data);
  if (unwrapped.changed != (unwrapped.source != data)) Fuzz::fail("the unwrap misreports its change");
  const auto [afresh, kept] = DartSourceFuzz::unwrappedAfresh(data);
  if (unwrapped.source != afresh || unwrapped.kept.has_value() != kept) {
    Fuzz::fail("the unwrap leaves another text than reading afresh after each wrap");
  }
  const std::string imported = FlutterInstaller::addingImport(FlutterInstaller::importLine, data);
  if (imported.size() < data.size() + FlutterInstaller::importLine.size() + 1) Fuzz::fail("the import went missing");
}
