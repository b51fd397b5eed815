#pragma once
// The installer of the debug-only helper into Android Gradle projects.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Install/FileChange.hpp"
#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Install/TextEdits.hpp"
#include "KestrelCore/Installers/Android/AndroidInstallOptions.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

class AndroidInstaller {
 public:
  // The script with every line and block comment outside string literals
  // turned into spaces, line feeds kept, so that a search of the result finds
  // only code and its offsets are offsets in the script. Valid UTF-8 keeps
  // its byte length; ill-formed bytes come back as U+FFFD.
  static std::string blankComments(std::string_view text);

  // ---- Options and the module's files ----

  // The language of a build or settings script: Kotlin exactly for paths
  // ending in ".kts" (case-sensitive), Groovy for every other.
  enum class DSL { kotlin, groovy };

  // The project files one plan reads, by their paths relative to the
  // project root; a path is present only when its file was read.
  struct Files {
    std::string buildFilePath;  // the app module's build script
    std::string buildFile;
    std::optional<std::string> catalogPath;  // the project's version catalog
    std::optional<std::string> catalog;
    std::optional<std::string> settingsPath;
    std::optional<std::string> settings;
    std::optional<std::string> rootBuildPath;  // the project's top-level build script
    std::optional<std::string> rootBuild;
    std::optional<std::string> debugManifestPath;  // set by the locator whether or not it exists
    std::optional<std::string> debugManifest;
    // Another module of the project still declares the library, so a
    // removal keeps what the modules share.
    bool othersStillUse = false;

    KESTREL_RECORD(Files)
  };

  // One declaration of the library in a build script.
  struct Found {
    // The whole line holding it, from its first byte to just past its line
    // feed (or the end of the text).
    std::size_t lineStart = 0;
    std::size_t lineEnd = 0;
    // Written after the coordinates; none for the catalog accessor.
    std::optional<std::string> version;
    bool usesCatalog = false;  // named through the catalog accessor

    bool operator==(const Found&) const = default;
  };

  // What one step of planning adds to a plan.
  struct PlanPart {
    std::vector<FileChange> changes;
    std::vector<std::string> summary;
    std::vector<std::string> markers;  // for the install record
    // Said whether or not the part changes anything.
    std::vector<std::string> notes;

    bool operator==(const PlanPart&) const = default;
  };

  explicit AndroidInstaller(AndroidInstallOptions options) : options(std::move(options)) {}

  AndroidInstallOptions options;

  static DSL dsl(std::string_view path) noexcept;

  // The files of the app module `module` (a folder name, "." for the project
  // folder itself) of the Gradle project in `projectDir` ("." for the root),
  // read through `fs` under `root`. Kotlin scripts win over Groovy ones; a
  // file that is missing, unreadable or not UTF-8 is absent. Throws
  // InstallerError::unreadable when the module has no readable build script.
  static Files files(std::string_view projectDir, std::string_view module, const InstallerFileSystem& fs,
                     std::string_view root);
  static Files locateFiles(std::string_view projectDir, std::string_view module, const InstallerFileSystem& fs,
                           std::string_view root) {
    return files(projectDir, module, fs, root);
  }

  // ---- Gradle script scanning ----
  //
  // Scripts are scanned as bytes, with a mask that tells code from comments
  // and string literals; offsets are byte offsets. A caller that looks at one
  // script several times computes its mask once and passes it on.

  // One flag per byte, true for code; false inside a comment or a string
  // literal, delimiters included.
  using CodeMask = std::vector<bool>;

  static CodeMask codeMask(std::string_view script);
  // Whether "//" outside double- or single-quoted text (no escapes) begins
  // on the line of `offset` before it. The mask plays no part.
  static bool isAfterLineComment(std::string_view script, std::size_t offset) noexcept;
  // The first block `name { ... }` at depth 0 of [start, end) (clamped to the
  // script), as its opening and closing brace offsets; none when there is
  // none or its braces never balance.
  struct Block {
    std::size_t open = 0;
    std::size_t close = 0;

    bool operator==(const Block&) const = default;
  };
  static std::optional<Block> findBlock(std::string_view name, std::string_view script, const CodeMask& mask,
                                        std::size_t start, std::size_t end);
  static std::optional<Block> findBlock(std::string_view name, std::string_view script, std::size_t start,
                                        std::size_t end);
  // The spaces and tabs that begin the block's first inner line holding
  // something other than blanks before the closing brace.
  static std::optional<std::string> blockIndent(std::string_view script, Block block);
  // The text cut at every line feed and ";", each piece trimmed of spaces
  // and tabs, empty pieces dropped.
  static std::vector<std::string> splitItems(std::string_view text);
  // The statements between the braces, each on its own line after `indent`;
  // they are cut only at a line feed or ";" of code.
  static std::string reflowBlockItems(std::string_view script, Block block, std::string_view indent);
  // Adds to `edits` the edit that makes `line` the block's last statement:
  // inserted above a closing brace alone on its line, else the block
  // rewritten one statement a line.
  static void addLineToBlock(std::string_view line, std::string_view script, Block block, TextEdits& edits);
  // What goes between a script and a block appended to it, so that one blank
  // line parts them: "", "\n" or "\n\n" (carriage returns ignored).
  static std::string_view appendSeparator(std::string_view script) noexcept;
  // The script without the first top-level block `name` when nothing but
  // blanks stands between its braces: from the start of its opening line
  // through the line feed after its closing brace, with one blank line
  // beside it (the one after first when `followingBlankFirst`, else only the
  // one before). None when there is no such block or it holds something.
  static std::optional<std::string> withoutEmptyBlock(std::string_view name, std::string_view script,
                                                      bool followingBlankFirst);

  // ---- The library's declaration in the module's build script ----

  // "libs." and the library key with "-" and "_" read as ".".
  std::string catalogAccessor() const;
  // The declarations already in the script, ordered by line start, each
  // line once: quoted coordinates first, then the catalog accessor.
  std::vector<Found> findDeclarations(std::string_view script) const;
  // Whether new declarations go through the catalog: the project has one
  // and the script already names something with "libs." in code.
  static bool usesVersionCatalog(const Files& files);
  // The custom build types inside android's buildTypes whose bodies make
  // them debuggable, in file order; "debug", "release" and names holding a
  // release word are left out.
  static std::vector<std::string> debuggableBuildTypes(std::string_view script);
  static bool isDebuggableBody(std::string_view body);
  static std::string dependencyLine(std::string_view buildType, bool groovy, std::string_view notation);
  // The build-script part of the install: the library added for the debug
  // build and the debuggable custom build types, or an older declaration
  // updated.
  InstallPlan installChanges(const Files& files) const;

  // ---- The Maven repository the library comes from ----

  // The repository declared for the library's group alone, in the language
  // of the script that receives it.
  std::string mavenLine(std::string_view url, bool groovy) const;
  // Whether the URL already stands outside a line comment in the settings
  // script, the top-level build script or the module's current script.
  static bool repositoryPresent(std::string_view url, const Files& files, std::string_view moduleText);
  // The repository declared once for the project: in the settings'
  // dependencyResolutionManagement, else the top-level allprojects
  // repositories, else the module's own script (`moduleText`, its text after
  // the dependency edit). Nothing when it is declared already.
  PlanPart settingsRepository(std::string_view url, const Files& files, std::string_view moduleText) const;
  // The script without the lines that declare the repository (those
  // beginning "maven"); none when there is no such line. With
  // `dropEmptyBlock` a first top-level repositories block left empty goes too.
  static std::optional<std::string> removeRepository(std::string_view url, std::string_view script,
                                                     bool dropEmptyBlock);

  // ---- The version catalog, line by line ----

  // The text cut at line feeds; a final line feed ends the last line rather
  // than opening an empty one, and the empty text has no lines.
  static std::vector<std::string> catalogLines(std::string_view text);
  struct Table {
    std::size_t header = 0;
    std::size_t bodyStart = 0;
    std::size_t bodyEnd = 0;  // just past the body's last line

    bool operator==(const Table&) const = default;
  };
  static std::optional<Table> findTable(std::string_view name, const std::vector<std::string>& lines);
  static std::optional<std::string> catalogValue(std::string_view table, std::string_view key,
                                                 const std::vector<std::string>& lines);
  static std::optional<std::string> firstTableName(const std::vector<std::string>& lines);
  // The catalog with `key = value` in `table`: the key's line replaced, or
  // the line added after the body's last non-blank line; a missing table is
  // inserted above `insertBefore` when that table exists, else appended.
  static std::string setCatalogEntry(std::string_view table, std::string_view key, std::string_view value,
                                     std::optional<std::string_view> insertBefore, std::string_view text,
                                     std::vector<std::string> lines);
  // The catalog without the key's line (the text as read when there is no
  // such entry); with `dropEmptyTable` a table left with blank lines only
  // goes too.
  static std::string removeCatalogEntry(std::string_view table, std::string_view key, bool dropEmptyTable,
                                        std::string_view text, std::vector<std::string> lines);
  // The key and value of every entry of the table, in file order; values
  // trimmed of blanks, quoted keys read bare.
  static std::vector<std::pair<std::string, std::string>> catalogEntries(std::string_view table,
                                                                         const std::vector<std::string>& lines);
  // Joined with line feeds, ending in one when the text as read did or was
  // empty.
  static std::string joinLines(const std::vector<std::string>& lines, std::string_view text);

  // The catalog's version and library entries written at install; existing
  // entries stay whatever they hold. Needs the catalog and its path.
  PlanPart writeCatalogLibrary(const Files& files) const;
  // The version entry set to the options' version when it holds another;
  // a change here makes the plan an update.
  PlanPart updateCatalogVersion(const Files& files) const;
  // The library entry and, when nothing else refers to it, the version entry
  // taken out; tables dropped only where the record says the install made
  // them. Nothing when another module still uses the library.
  PlanPart removeCatalogLibrary(const Files& files, const std::optional<InstallRecord>& record) const;

  // ---- The debug manifest that lets an older app take the library ----

  // The library's package, as the manifest's overrideLibrary names it.
  static constexpr std::string_view libraryPackage = "dev.quibo.android";
  // The lowest minSdk the library runs on; below it debug builds need the
  // override.
  static constexpr long minimumSdk = 24;
  static constexpr std::string_view androidNamespace = "http://schemas.android.com/apk/res/android";
  static constexpr std::string_view toolsNamespace = "http://schemas.android.com/tools";
  static constexpr std::string_view usesSdkElement = "<uses-sdk tools:overrideLibrary=\"dev.quibo.android\" />";
  static constexpr std::string_view overrideComment =
      "<!-- Added by QUIBO: lets debug builds use QUIBO's library (Android 7.0 and newer) in an app with a lower "
      "minSdk. Release builds don't read this file. -->";
  // What goes into an existing manifest, right after its opening tag.
  static std::string overrideBlock();
  static std::string newDebugManifest();

  // The module's minSdk from its build script (comments ignored): the
  // defaultConfig's when it names one, else the script's first; through the
  // catalog's versions when it is written as a catalog accessor. None when
  // it cannot be read.
  static std::optional<long> minSdkCheck(std::string_view script, std::optional<std::string_view> catalog);
  // The debug manifest created or given the override when minSdk is below
  // the library's or unknown; a manifest that already has a <uses-sdk> or
  // an unusual opening tag is left alone, with a note saying what to add.
  static PlanPart debugManifest(const Files& files);
  struct ManifestEdit {
    std::string text;
    bool addedNamespace = false;  // the tools namespace was not declared before

    bool operator==(const ManifestEdit&) const = default;
  };
  static std::optional<ManifestEdit> editDebugManifest(std::string_view manifest);
  static bool hasOverrideEntry(std::string_view manifest);
  // The manifest without what the install put in; the namespace goes too
  // when asked and no other tools: attribute needs it. None when nothing of
  // the install's is found.
  static std::optional<std::string> removeOverride(std::string_view manifest, bool removeNamespace);
  // The generated manifest deleted when nobody touched it, else the
  // override taken out of it; none when there is nothing to take out.
  static std::optional<FileChange> manifestRemoval(const Files& files, const std::optional<InstallRecord>& record);
  // The groups that took part in the first match of `pattern` in `text`, in
  // order; none when it does not match or does not compile.
  static std::optional<std::vector<std::string>> captures(std::string_view pattern, std::string_view text);

  // ---- Whole plans ----

  // Adds the part's changes to the plan (one change per file, keeping the
  // first text as read) with its summary and markers; a part without a
  // change adds nothing at all. The plan gets a record when it has none.
  static void mergeInto(PlanPart part, InstallPlan& plan);
  // The install or update: the dependency, then the repository and the
  // debug manifest.
  InstallPlan plan(const Files& files) const;
  // Not installed without a declaration; installed when planning an install
  // would change nothing; partial with what it would change otherwise.
  InstallStatus status(const Files& files) const;
  // Takes out what the install added; whole blocks, tables and files only
  // where the record says the install made them.
  InstallPlan uninstallPlan(const Files& files, const std::optional<InstallRecord>& record) const;
};

template <>
struct EnumText<AndroidInstaller::DSL> {
  static constexpr std::string_view typeName = "DSL";
  static constexpr std::array<std::string_view, 2> raw = {"kotlin", "groovy"};
};

}  // namespace Kestrel
