#pragma once
// The installer of the debug-only helper into Flutter apps: the Dart package
// under dev_dependencies in pubspec.yaml, and the app's root widget wrapped
// in QuiboFlutter.wrap(...) in its entry files; status and removal; and the
// small Dart scanners those edits share (no Dart parser: a mask of what is
// code, a finder of calls, and the import line).
//
// Texts are line-feed texts as the text layer hands them out; every offset
// is a byte offset.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPackageSource.hpp"

namespace Kestrel {

class FlutterInstaller {
 public:
  static constexpr std::string_view packageName = "quibo_flutter";
  static constexpr std::string_view importLine =
      "import 'package:quibo_flutter/quibo_flutter.dart'; // ignore: depend_on_referenced_packages";
  static constexpr std::string_view wrapHint =
      "import 'package:quibo_flutter/quibo_flutter.dart';\n\nvoid main() => runApp(QuiboFlutter.wrap(const MyApp()));";
  static constexpr std::string_view zeroInstallSummary =
      "Flutter works without installing anything. QUIBO reads the UI tree and exact source locations from the Dart "
      "VM service while you flutter run in debug.";
  // The short name of the public Dart package site, for summaries.
  static constexpr std::string_view publicSiteName = "pub.dev";
  // The wrap call's text up to its argument.
  static constexpr std::string_view wrapCall = "QuiboFlutter.wrap(";
  static constexpr std::string_view createdSectionMarker = "created:dev_dependencies";
  static constexpr std::string_view wrappedMarker = "wrapped:main";

  // One Dart entry file: its path as the plan shows it and its text.
  struct Entry {
    std::string path;
    std::string text;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct WrapResult {
    bool changed = false;
    std::string source;
    std::optional<std::string> reason;  // why nothing was wrapped
    friend bool operator==(const WrapResult&, const WrapResult&) = default;
  };

  struct UnwrapResult {
    bool changed = false;
    std::string source;
    std::optional<std::string> kept;  // why a wrap stayed
    friend bool operator==(const UnwrapResult&, const UnwrapResult&) = default;
  };

  // A pubspec section: its header line, its last member line (the header's
  // when it has none) and its members' indentation (none without members).
  struct Section {
    std::size_t header = 0;
    std::size_t last = 0;
    std::optional<std::string> indent;
    friend bool operator==(const Section&, const Section&) = default;
  };

  // Where a call stands: its name, its opening and its closing parenthesis.
  struct CallLocation {
    std::size_t name = 0;
    std::size_t open = 0;
    std::size_t close = 0;
    friend bool operator==(const CallLocation&, const CallLocation&) = default;
  };

  // One entry per byte: true for code, false inside comments and string
  // literals (delimiters included).
  using CodeMask = std::vector<bool>;

  // One reading of a text for walking all its calls: the code mask and the
  // partner of every code parenthesis, made once, and the names the text
  // assigns from the wrap call, found on first use. Walking every call of a
  // name then costs the text's length, whatever the number of calls. The
  // text must outlive it.
  class DartCode {
   public:
    explicit DartCode(std::string_view text);

    std::string_view text() const { return text_; }
    // As FlutterInstaller::findCall over this text.
    std::optional<CallLocation> findCall(std::string_view name, std::size_t start) const;
    // As FlutterInstaller::isWrappedVariable over this text.
    bool isWrappedVariable(std::string_view argument) const;

   private:
    std::string_view text_;
    CodeMask mask_;
    std::vector<std::size_t> opens_;   // each code "(", in order
    std::vector<std::size_t> closes_;  // its partner, or npos when it never closes
    mutable std::optional<std::set<std::string, std::less<>>> wrappedNames_;
  };

  // A folder's names (sorted, or none when it cannot be listed), whether a
  // path is a folder, and a file's text (none when unreadable).
  using ListFolder = std::function<std::optional<std::vector<std::string>>(const std::string& path)>;
  using IsFolder = std::function<bool(const std::string& path)>;
  using ReadText = std::function<std::optional<std::string>(const std::string& path)>;

  FlutterInstaller(std::string version, std::optional<FlutterPackageSource> source)
      : version(std::move(version)), requestedSource(std::move(source)) {}

  std::string version;
  std::optional<FlutterPackageSource> requestedSource;

  // The requested source, else the helper's repository at this version's tag.
  FlutterPackageSource source() const;

  // ---- Install ----

  // Adds the package to dev_dependencies and wraps runApp in the entries.
  // Throws InstallerError::unsupported for a pubspec that is no Flutter app.
  InstallPlan plan(const std::string& pubspecPath, std::string_view pubspec, const std::vector<Entry>& entries) const;
  InstallPlan plan(const std::string& pubspecPath, std::string_view pubspec, const std::string& mainPath,
                   const std::optional<std::string>& main) const;
  // The package's lines under a section indented by `indent`. Values that
  // would not read back as the same YAML string are written double-quoted.
  std::vector<std::string> pubspecEntry(std::string_view indent) const;
  std::string sourceLabel() const;

  // The Dart files under lib that call runApp: the main* files, else the one
  // candidate, else those already wrapped. Generated and dot names are
  // skipped; the walk stops taking folders at 400 files and at depth 4.
  static std::vector<Entry> entryFiles(const std::string& dir, const ListFolder& list, const IsFolder& isDirectory,
                                       const ReadText& read);
  static std::optional<Section> findSection(const std::vector<std::string>& lines, std::string_view name);
  // An indented "sdk: flutter" line, the one pubspec rule project detection shares.
  static bool declaresFlutterSDK(std::string_view pubspec);
  static WrapResult wrapMain(std::string_view text);
  // Whether the text holds the wrap call anywhere, comments included.
  static bool isWrapped(std::string_view text);
  static bool hasUnwrappedRunApp(std::string_view text);

  // ---- Status and removal ----

  static InstallStatus status(std::string_view pubspec, const std::vector<Entry>& entries);
  // With the one entry at lib/main.dart when the text is present.
  static InstallStatus status(std::string_view pubspec, const std::optional<std::string>& main);
  // Every Dart file under lib holding the wrap call, generated ones included,
  // within 800 files looked at.
  static std::vector<Entry> wrappedFiles(const std::string& dir, const ListFolder& list, const IsFolder& isDirectory,
                                         const ReadText& read);
  static UnwrapResult unwrapMain(std::string_view text);
  // Never throws; `noEntries` does not change the plan.
  static InstallPlan uninstallPlan(const std::string& pubspecPath, std::string_view pubspec,
                                   const std::optional<InstallRecord>& record,
                                   const std::optional<std::vector<Entry>>& entries, bool noEntries);
  static InstallPlan uninstallPlan(const std::string& pubspecPath, std::string_view pubspec,
                                   const std::optional<InstallRecord>& record, const std::string& mainPath,
                                   const std::optional<std::string>& main);

  // ---- Dart scanning ----

  static CodeMask codeMask(std::string_view bytes);
  // The first call of `name` at or after `start` that is code and no
  // declaration; none as well when a call's parentheses never close.
  static std::optional<CallLocation> findCall(std::string_view name, std::string_view bytes, std::size_t start);
  // The same over a mask computed once for the text (one of another size is
  // computed anew).
  static std::optional<CallLocation> findCall(std::string_view name, std::string_view bytes, std::size_t start,
                                              const CodeMask& mask);
  // Whether a plain identifier argument is assigned from the wrap in code.
  static bool isWrappedVariable(std::string_view argument, std::string_view text);
  // The same over the text's mask (one of another size is computed anew).
  static bool isWrappedVariable(std::string_view argument, std::string_view text, const CodeMask& mask);
  // The line after the last import or export directive (before it when other
  // code shares the directive's last line), else first with an empty line
  // after it.
  static std::string addingImport(std::string_view line, std::string_view text);
};

}  // namespace Kestrel
