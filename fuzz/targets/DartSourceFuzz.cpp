// Dart entry files read from the user's project. Checked: the code mask has
// one entry per byte; a found call lies in code, in order, between its own
// parentheses, and the one reading made for walking all calls finds the same
// ones; a wrap that changes the text leaves the wrap call in it and
// no runApp call unwrapped; the unwrap reports a change exactly when the
// text differs.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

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
  const std::string imported = FlutterInstaller::addingImport(FlutterInstaller::importLine, data);
  if (imported.size() < data.size() + FlutterInstaller::importLine.size() + 1) Fuzz::fail("the import went missing");
}
