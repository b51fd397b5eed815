/*
 * Gives the install options a JSON form and a default. The record macros code the plain structs
 * field by field. The package source is a variant, so it is coded by hand as an object whose one
 * key names the active case, using a single name table for encoding, decoding and error paths; it
 * compares and hashes by case and payload. standard() fills every field and takes the package
 * location and minimum version from the options' own constants.
 */
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"

#include <array>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(XcodeInstallOptions::PackageSource::Remote, KESTREL_FIELD(url), KESTREL_FIELD(minimumVersion))
KESTREL_DEFINE_RECORD(XcodeInstallOptions::PackageSource::Local, KESTREL_FIELD(relativePath))

KESTREL_DEFINE_RECORD(XcodeInstallOptions, KESTREL_FIELD(package), KESTREL_FIELD(productName), KESTREL_FIELD(targets),
                      KESTREL_FIELD(debugConfigurations), KESTREL_FIELD(includeVoice),
                      KESTREL_FIELD(localNetworkText), KESTREL_FIELD(microphoneText), KESTREL_FIELD(speechText),
                      KESTREL_FIELD(bonjourServices), KESTREL_FIELD(generatedPlistPath))

namespace {

// The member names of the cases, in the variant's order.
constexpr std::array<std::string_view, 2> packageCaseNames = {"remote", "local"};
// Keeps the name table as long as the variant, so value.index() can index it in encodeJSON and the
// error path of decodeJSON without running past its end.
static_assert(packageCaseNames.size() == std::variant_size_v<decltype(XcodeInstallOptions::PackageSource::value)>);

}  // namespace

void XcodeInstallOptions::PackageSource::encodeJSON(JSONWriter& writer) const {
  writer.beginObject();
  // The key is the case name at the variant's index: a Local payload is written as {"local":
  // {"relativePath": ...}}.
  writer.key(packageCaseNames[value.index()]);
  std::visit([&](const auto& payload) { payload.encodeJSON(writer); }, value);
  writer.endObject();
}

XcodeInstallOptions::PackageSource XcodeInstallOptions::PackageSource::decodeJSON(const JSONNode& node) {
  // singleCase gives the index of the chosen name in the table and that member's node; index 0
  // decodes as Remote and any other index as Local.
  const auto [chosen, payload] = Coding::singleCase(node.element, packageCaseNames);
  try {
    if (chosen == 0) return {Coding::decodeRecord<Remote>(payload)};
    return {Coding::decodeRecord<Local>(payload)};
  } catch (DecodingError& error) {
    // The case name is put in front of the error's key path, so a failure inside the payload names
    // the case it was found in.
    error.prependKey(packageCaseNames[chosen]);
    throw;
  }
}

bool XcodeInstallOptions::PackageSource::operator==(const PackageSource& other) const { return value == other.value; }

std::size_t XcodeInstallOptions::PackageSource::hashValue() const {
  Hasher hasher;
  // The case index goes into the hash too, so a Remote and a Local whose payloads hash alike still
  // give different input to the hasher.
  hasher.combine(value.index());
  std::visit([&](const auto& payload) { hasher.combine(payload.hashValue()); }, value);
  return hasher.finish();
}

XcodeInstallOptions XcodeInstallOptions::standard() {
  return {
      .package = PackageSource::remote(std::string(packageURL), std::string(helperVersion)),
      .productName = "KestrelKit",
      .targets = std::nullopt,
      .debugConfigurations = std::nullopt,
      .includeVoice = true,
      .localNetworkText = "QUIBO uses the local network in debug builds to send bug reports to your Mac.",
      .microphoneText = "Lets you describe a bug out loud while debugging (debug builds only).",
      .speechText = "Turns your spoken bug notes into text while debugging (debug builds only).",
      .bonjourServices = {"_kestrel._tcp"},
      .generatedPlistPath = "QUIBO/Debug-Info.plist",
  };
}

}  // namespace Kestrel
