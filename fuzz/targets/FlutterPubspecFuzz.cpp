// pubspec.yaml files read from the user's project, the package source text
// from the user's settings, and the removal of what an install wrote.
// Checked: a source that parses writes pubspec lines without a line break
// or other control character; a UTF-8 pubspec the install changes then
// lists the package and its removal changes it again; nothing but the one
// documented error is thrown. A pubspec that is not UTF-8 is still planned,
// for crashes and errors, but the file system reads such a file as none, so
// no install could have written the package into it.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace {

bool holdsControlByte(const std::string& line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

KESTREL_FUZZ_TARGET(FlutterPubspec) {
  using namespace Kestrel;
  // The first line is a source text, the rest the pubspec.
  const std::size_t feed = data.find('\n');
  const std::string_view sourceText = data.substr(0, feed == std::string_view::npos ? data.size() : feed);
  const std::string_view pubspec = feed == std::string_view::npos ? std::string_view() : data.substr(feed + 1);

  const std::optional<FlutterPackageSource> parsed = FlutterPackageSource::parse(sourceText);
  // A host hands its source in unparsed; it must stay on its lines too.
  for (const FlutterPackageSource& source :
       {parsed.value_or(FlutterPackageSource::hosted()), FlutterPackageSource::git(std::string(sourceText), "r\n#"),
        FlutterPackageSource::path(std::string(sourceText))}) {
    const FlutterInstaller installer("0.1.8", source);
    for (const std::string& line : installer.pubspecEntry("  ")) {
      if (holdsControlByte(line)) Fuzz::fail("a control character in a pubspec line");
    }
  }

  const FlutterInstaller installer("0.1.8", parsed);
  (void)FlutterInstaller::findSection(SeparatedText::pieces(pubspec, '\n'), "dev_dependencies");
  InstallRecord record;
  record.kind = InstallerKind::flutter;
  record.markers = {"created:dev_dependencies"};
  try {
    const InstallPlan plan = installer.plan("pubspec.yaml", pubspec, "lib/main.dart", std::string(sourceText));
    if (UnicodeText::isValidUTF8(pubspec) && !plan.changes.empty() && plan.changes[0].path == "pubspec.yaml") {
      const std::string after = *plan.changes[0].after;
      if (FlutterInstaller::status(after, std::nullopt) == InstallStatus::notInstalled()) {
        Fuzz::fail("the installed package is not found");
      }
      if (FlutterInstaller::uninstallPlan("pubspec.yaml", after, record, {}, true).changes.empty()) {
        Fuzz::fail("the removal finds nothing to take out");
      }
    }
  } catch (const InstallerError& error) {
    if (error.errorCase() != InstallerError::Case::unsupported) Fuzz::fail("an unexpected error");
  }
  (void)FlutterInstaller::status(pubspec, std::string(sourceText));
  (void)FlutterInstaller::uninstallPlan("pubspec.yaml", pubspec, record, "lib/main.dart", std::string(sourceText));
}
