// Package.resolved files Xcode writes into a project's workspace: any text
// gives an answer without throwing, and the answer agrees with the pins read
// one by one.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

KESTREL_FUZZ_TARGET(PackageResolved) {
  using namespace Kestrel;
  const bool helperOnly = XcodeInstaller::onlyPinIsHelper(data);
  nlohmann::json document;
  try {
    document = UntypedJSON::parse(data);
  } catch (const DecodingError&) {
    if (helperOnly) Fuzz::fail("text that is no JSON counted as the helper's");
    return;
  }
  const auto pins = document.is_object() ? document.find("pins") : document.end();
  if (pins == document.end() || !pins->is_array() || pins->empty()) {
    if (helperOnly) Fuzz::fail("no pins counted as the helper's");
    return;
  }
  bool all = true;
  for (const nlohmann::json& pin : *pins) all = all && pin.is_object() && XcodeInstaller::isHelperPin(pin);
  if (all != helperOnly) Fuzz::fail("the whole file and its pins disagree");
}
