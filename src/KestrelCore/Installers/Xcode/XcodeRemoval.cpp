// The Xcode installer's removal plan: the install taken out of the project
// file, the Info.plist files and Package.resolved, led by the install record
// where the host still has it and by the helper's traces where not.

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

using RemovalIDs = std::set<std::string, std::less<>>;

// The one build setting whose restoration earns its own summary line; changed or unrecorded values
// under it go through the word-level linker-flag filter instead of being restored.
constexpr std::string_view removalLinkerKey = "OTHER_LDFLAGS";
// Relative to the .xcodeproj bundle. It is joined with projectPath only when helper package
// references were found, and the file is deleted only when every pin in it is the helper's.
constexpr std::string_view removalResolvedPath = "project.xcworkspace/xcshareddata/swiftpm/Package.resolved";
// Added only when the plan changes something and there is no record. Without a record, linkerFlags
// never drops -ObjC, so the developer is told it stays.
constexpr std::string_view removalObjCSentence =
    "Leaves -ObjC in Other Linker Flags, since the project may have used it before. Remove it by hand if you added "
    "it only for QUIBO.";

// Parser offsets are signed, while line helpers and text edits take size_t positions.
std::size_t removalOffset(std::int64_t offset) { return static_cast<std::size_t>(offset); }

// Gives the string value under key, or null when the node is no dictionary, the key is absent or
// the value is not a string. Callers then test one pointer instead of three conditions.
const PBXNode* removalString(const PBXNode& dict, std::string_view key) {
  const PBXNode* value = dict.kind == PBXNode::Kind::dict ? dict.value(key) : nullptr;
  return value != nullptr && value->kind == PBXNode::Kind::string ? value : nullptr;
}

// One word of a linker-flag or exclusion setting: what it says, and how it
// is written back. Elements that are no strings never match and are kept.
struct RemovalWord {
  std::optional<std::string> text;
  std::string source;
};

// An array gives one word per element and keeps each element's exact source text, so kept elements
// are written back byte for byte. A string value is split with settingWords. Any other kind gives
// no words, so nothing is removed from it.
std::vector<RemovalWord> removalWords(const PBXNode& value, const PBXProjectFile& file) {
  std::vector<RemovalWord> words;
  if (value.kind == PBXNode::Kind::array) {
    for (const PBXElement& element : value.elements) {
      const PBXNode& node = *element.value;
      words.push_back({node.kind == PBXNode::Kind::string ? std::optional<std::string>(node.text) : std::nullopt,
                       std::string(file.source(node))});
    }
  } else if (value.kind == PBXNode::Kind::string) {
    // For example, the value "$(inherited) -ObjC" gives two words, each with its text and its
    // quoted source.
    for (std::string& word : PBXProjectFile::settingWords(value.text)) {
      std::string source = PBXProjectFile::quoted(word);
      words.push_back({std::move(word), std::move(source)});
    }
  }
  return words;
}

// A word as it must stand inside a build-setting string so that splitting
// the string again gives it back whole: quoted when it holds a separator.
std::string removalSettingWord(const std::string& word) {
  // Examples: -ObjC stays bare; My Lib becomes "My Lib"; a word holding a double quote but no
  // single quote gets single quotes. The empty word becomes "" through the second test. A word
  // holding both kinds of quote is returned unchanged.
  if (word.find_first_of(" \t\"'") == std::string::npos && !word.empty()) return word;
  if (word.find('"') == std::string::npos) return "\"" + word + "\"";
  if (word.find('\'') == std::string::npos) return "'" + word + "'";
  return word;
}

// True when "$(inherited)" is the only word left. Such a value adds nothing of its own, so callers
// may drop the whole entry.
bool isInheritedOnly(const std::vector<RemovalWord>& words) {
  return words.size() == 1 && words.front().text == "$(inherited)";
}

// The words left written back in the value's own form: an array at the
// indentation of the key's line, or one string.
void rewriteRemovalWords(const PBXProjectFile& file, const PBXEntry& entry, const std::vector<RemovalWord>& left,
                         TextEdits& edits) {
  // Array elements reuse each word's source text, so their quoting and any non-string elements
  // survive unchanged.
  if (entry.value->kind == PBXNode::Kind::array) {
    std::vector<std::string> elements;
    for (const RemovalWord& word : left) elements.push_back(word.source);
    file.replace(*entry.value,
                 PBXProjectFile::arrayText(elements, indentationAt(file.bytes(), removalOffset(entry.keyStart))), edits);
    return;
  }
  // String values are rejoined with single spaces, each word requoted so that a later split gives
  // the same words, and the whole is quoted as one setting string.
  std::string joined;
  for (const RemovalWord& word : left) {
    if (!joined.empty()) joined += ' ';
    joined += removalSettingWord(word.text.value_or(""));
  }
  file.replace(*entry.value, PBXProjectFile::quoted(joined), edits);
}

// Removes the whole lines from the key's start to the entry's end, so the entry leaves no empty
// line behind.
void removeRemovalEntry(const PBXProjectFile& file, const PBXEntry& entry, TextEdits& edits) {
  file.removeLines(removalOffset(entry.keyStart), removalOffset(entry.end), edits);
}

// Everything one removal works with, so that the steps read like the plan.
struct RemovalRun {
  // The references point at uninstallPlan's arguments and locals, so a run must not outlive that
  // call.
  const XcodeInstallOptions& options;
  const PBXProjectFile& file;
  const std::optional<InstallRecord>& record;
  // Every project-file edit of the removal collects here and is applied in one pass at the end.
  TextEdits edits;
  std::vector<std::string> summary;
  // Info.plist paths relative to the project folder, in first-use order, without repeats.
  std::vector<std::string> plists;
  // The record's setting edits by target, configuration and key; the first
  // of duplicates counts.
  std::map<std::string, const InstallRecord::SettingEdit*, std::less<>> recorded;

  // The NUL separators keep triples apart: target "A b" with configuration "c" and target "A" with
  // configuration "b c" give different keys as long as no name holds a NUL.
  static std::string settingKey(std::string_view target, std::string_view configuration, std::string_view key) {
    std::string joined(target);
    joined += '\0';
    joined += configuration;
    joined += '\0';
    joined += key;
    return joined;
  }

  void addPlist(const std::string& path) {
    if (std::find(plists.begin(), plists.end(), path) == plists.end()) plists.push_back(path);
  }

  // Reached when there is no record for the entry, or when its text no longer equals what the
  // install wrote. Drops either the single word "-framework Product" or the pair "-framework"
  // followed by "Product".
  void linkerFlags(const PBXEntry& entry, const InstallRecord::SettingEdit* edit, const std::string& label) {
    std::vector<RemovalWord> words = removalWords(*entry.value, file);
    std::vector<bool> gone(words.size(), false);
    const std::string& product = options.productName;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i].text == "-framework " + product) {
        gone[i] = true;
      } else if (words[i].text == "-framework" && i + 1 < words.size() && words[i + 1].text == product) {
        gone[i] = gone[i + 1] = true;
        ++i;
      }
    }
    // Without a record, -ObjC may be the developer's; with one whose original
    // lacked it, the install added it.
    if (edit != nullptr && edit->original.value_or("").find("-ObjC") == std::string::npos) {
      // An absent original counts as lacking -ObjC, so a key the install created loses its -ObjC.
      for (std::size_t i = 0; i < words.size(); ++i) gone[i] = gone[i] || words[i].text == "-ObjC";
    }
    // Nothing matched: the entry stays as it is and no summary line is added.
    if (std::find(gone.begin(), gone.end(), true) == gone.end()) return;
    std::vector<RemovalWord> left;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (!gone[i]) left.push_back(std::move(words[i]));
    }
    // The entry goes whole when nothing is left, or when only $(inherited) remains and the record
    // says the key did not exist before. Otherwise the remaining words are written back in the
    // value's own form.
    if (left.empty() || (isInheritedOnly(left) && edit != nullptr && !edit->original)) {
      removeRemovalEntry(file, entry, edits);
    } else {
      rewriteRemovalWords(file, entry, left, edits);
    }
    summary.push_back(label + " › Other Linker Flags: removes -framework " + product + ".");
  }

  // Drops only the words naming the helper's exclusion files; non-string elements are always kept.
  // Unlike the linker flags, a lone leftover $(inherited) removes the entry without consulting the
  // record, and no summary line is written.
  void exclusions(const PBXEntry& entry) {
    std::vector<RemovalWord> words = removalWords(*entry.value, file);
    const auto names = XcodeInstaller::exclusionNames(options.productName);
    std::vector<RemovalWord> left;
    for (RemovalWord& word : words) {
      if (!word.text || std::find(names.begin(), names.end(), *word.text) == names.end()) left.push_back(std::move(word));
    }
    if (left.size() == words.size()) return;
    if (left.empty() || isInheritedOnly(left)) {
      removeRemovalEntry(file, entry, edits);
    } else {
      rewriteRemovalWords(file, entry, left, edits);
    }
  }

  void configuration(const PBXProjectFile::Target& target, const PBXProjectFile::Configuration& configuration,
                     const std::map<std::string, std::string, std::less<>>& usage) {
    const std::string label = target.name + " › " + configuration.name;
    // The path is collected before the settings check below, so even a configuration without a
    // settings dictionary reports its Info.plist for cleaning.
    const PBXNode* infoFile = file.buildSetting("INFOPLIST_FILE", target, configuration.name);
    if (infoFile != nullptr && infoFile->kind == PBXNode::Kind::string) {
      // "$(SRCROOT)/" alone names the folder, not a file.
      if (const auto path = XcodeInstaller::projectRelativePath(infoFile->text); path && !path->empty()) addPlist(*path);
    }
    // Only the configuration's own settings dictionary is walked; a missing or non-dictionary one
    // gives no edits.
    if (configuration.settings == nullptr || configuration.settings->kind != PBXNode::Kind::dict) return;
    std::vector<std::string> names;
    const auto noteUsage = [&names](std::string_view setting) {
      // Every key in usage carries the INFOPLIST_KEY_ prefix, so cutting it leaves the Info.plist
      // key that usageKeyNames knows; an unknown key falls back to the full setting name.
      const std::string_view key = setting.substr(std::string_view("INFOPLIST_KEY_").size());
      const auto name = XcodeInstaller::usageKeyNames().find(key);
      names.push_back(name != XcodeInstaller::usageKeyNames().end() ? name->second : std::string(setting));
    };
    for (const PBXEntry& entry : configuration.settings->entries) {
      const auto found = recorded.find(settingKey(target.name, configuration.name, entry.key));
      const InstallRecord::SettingEdit* edit = found == recorded.end() ? nullptr : found->second;
      const std::string_view source = file.source(*entry.value);
      const auto usageText = usage.find(entry.key);
      // Restoration comes first: while the value's source text equals what the install wrote, the
      // original text is put back, or the entry is removed when there was none. Only when that
      // fails does each key's helper-specific rule below apply.
      if (edit != nullptr && source == edit->written) {
        if (edit->original) {
          file.replace(*entry.value, *edit->original, edits);
        } else {
          removeRemovalEntry(file, entry, edits);
        }
        if (entry.key == removalLinkerKey) summary.push_back(label + " › Other Linker Flags: back to how it was.");
        if (usageText != usage.end()) noteUsage(entry.key);
      } else if (entry.key == removalLinkerKey) {
        linkerFlags(entry, edit, label);
      } else if (usageText != usage.end()) {
        // A usage description goes only when its text is exactly the helper's, so a developer's
        // own wording stays.
        if (entry.value->kind == PBXNode::Kind::string && entry.value->text == usageText->second) {
          removeRemovalEntry(file, entry, edits);
          noteUsage(entry.key);
        }
      } else if (entry.key == "INFOPLIST_FILE") {
        // Only an INFOPLIST_FILE pointing exactly at the generated plist path is removed; any
        // other Info.plist setting stays.
        if (entry.value->kind == PBXNode::Kind::string && entry.value->text == options.generatedPlistPath) {
          removeRemovalEntry(file, entry, edits);
        }
      } else if (entry.key == "EXCLUDED_SOURCE_FILE_NAMES") {
        exclusions(entry);
      }
    }
    if (!names.empty()) {
      // For example, two names give "removes the A and B usage descriptions."
      summary.push_back(label + " › Info.plist values: removes the " + joinedList(names) + " usage description" +
                        (names.size() >= 2 ? "s" : "") + ".");
    }
  }

  // Sections that hold only the helper's objects go whole, neighbours as one
  // block with one blank line; the helper's other objects go one by one.
  void objects(const RemovalIDs& helperIDs) {
    const std::string_view b = file.bytes();
    const std::vector<PBXEntry>& entries = file.objectsEntry().value->entries;
    std::vector<PBXProjectFile::Section> sections = file.sectionEnds();
    // Sorting by first line lets the scan below move through the objects in one forward pass.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& l, const auto& r) { return l.beginLine < r.beginLine; });
    std::vector<bool> removed(entries.size(), false);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    // Both lists run in file order, so one pass over the objects finds each
    // section's members; only nested sections look at an object twice.
    std::size_t first = 0;
    for (const PBXProjectFile::Section& section : sections) {
      while (first < entries.size() && removalOffset(entries[first].keyStart) < section.beginLine) ++first;
      std::size_t last = first;
      bool helperOnly = true;
      // Stops at the first object that is not the helper's, so helperOnly ends false for a mixed
      // section.
      while (helperOnly && last < entries.size() && removalOffset(entries[last].keyStart) < section.endLineEnd) {
        helperOnly = helperIDs.contains(entries[last].key);
        ++last;
      }
      // Mixed sections and sections with no objects stay; their helper objects are removed one by
      // one below.
      if (!helperOnly || last == first) continue;
      std::fill(removed.begin() + static_cast<std::ptrdiff_t>(first), removed.begin() + static_cast<std::ptrdiff_t>(last),
                true);
      // Merges with the previous block when this section starts inside it or only blank space lies
      // between them. So two helper-only sections separated by a blank line become one removal,
      // taking that blank line too.
      if (!blocks.empty() && (section.beginLine <= blocks.back().second ||
                              isBlankRange(b, blocks.back().second, section.beginLine))) {
        blocks.back().second = std::max(blocks.back().second, section.endLineEnd);
      } else {
        blocks.emplace_back(section.beginLine, section.endLineEnd);
      }
    }
    for (auto [start, end] : blocks) {
      // Takes one blank line after the block, or else one before it, so the neighbours keep
      // exactly one blank line between them.
      if (end < b.size() && isBlankRange(b, end, nextLineStart(b, end))) {
        end = nextLineStart(b, end);
      } else if (start > 0 && isBlankRange(b, lineStart(b, start - 1), start)) {
        start = lineStart(b, start - 1);
      }
      edits.add(start, end, {});
    }
    // Helper objects in sections that also hold other objects go entry by entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!removed[i] && helperIDs.contains(entries[i].key)) removeRemovalEntry(file, entries[i], edits);
    }
  }
};

}  // namespace

void XcodeInstaller::removeElements(const PBXProjectFile& file, const PBXNode& dict, std::string_view key,
                                    std::string_view marker, const RemovalIDs& helperIDs,
                                    const std::optional<InstallRecord>& record, TextEdits& edits) {
  const PBXEntry* entry = dict.kind == PBXNode::Kind::dict ? dict.entry(key) : nullptr;
  if (entry == nullptr || entry->value->kind != PBXNode::Kind::array) return;
  std::vector<const PBXElement*> matching;
  for (const PBXElement& element : entry->value->elements) {
    // Only string elements whose text is a helper id match; anything else in the array is kept.
    if (element.value->kind == PBXNode::Kind::string && helperIDs.contains(element.value->text)) {
      matching.push_back(&element);
    }
  }
  if (matching.empty()) return;
  const bool created = record && !marker.empty() &&
                       std::find(record->createdKeys.begin(), record->createdKeys.end(), marker) !=
                           record->createdKeys.end();
  // The whole entry goes only when every element matched and the record marks the key as created.
  // Otherwise each match's lines go and the array may be left empty.
  if (created && matching.size() == entry->value->elements.size()) {
    removeRemovalEntry(file, *entry, edits);
    return;
  }
  for (const PBXElement* element : matching) {
    file.removeLines(removalOffset(element->value->start), removalOffset(element->end), edits);
  }
}

bool XcodeInstaller::isHelperPin(const nlohmann::json& pin) {
  const std::string_view url = XcodeInstallOptions::packageURL;
  // The name is the package URL's last path component and the owner the one before it.
  const std::string_view name = PathText::lastComponent(url);
  const std::string_view owner = PathText::lastComponent(url.substr(0, url.size() - name.size()));
  const auto identity = pin.find("identity");
  // An identity equal to the name matches at once; otherwise the location must contain
  // "owner/name" anywhere in it.
  if (identity != pin.end() && identity->is_string() && identity->get_ref<const std::string&>() == name) return true;
  const auto location = pin.find("location");
  if (location == pin.end() || !location->is_string()) return false;
  const std::string ownerAndName = std::string(owner) + "/" + std::string(name);
  return location->get_ref<const std::string&>().find(ownerAndName) != std::string::npos;
}

bool XcodeInstaller::onlyPinIsHelper(std::string_view text) {
  nlohmann::json document;
  try {
    // A text that does not parse as JSON is treated as not the helper's, so it is never deleted.
    document = UntypedJSON::parse(text);
  } catch (const DecodingError&) {
    return false;
  }
  if (!document.is_object()) return false;
  const auto pins = document.find("pins");
  // A file with no pins, or with empty pins, gives false, so it is never deleted.
  if (pins == document.end() || !pins->is_array() || pins->empty()) return false;
  return std::all_of(pins->begin(), pins->end(),
                     [](const nlohmann::json& pin) { return pin.is_object() && isHelperPin(pin); });
}

InstallPlan XcodeInstaller::uninstallPlan(std::string_view projectPath, const std::string& pbxproj,
                                          const XcodeBuildNature::ReadFile& readFile,
                                          const std::optional<InstallRecord>& record) const {
  // A fresh cache shares parses only within this one call.
  PBXProjectCache projects;
  return uninstallPlan(projectPath, pbxproj, readFile, record, projects);
}

InstallPlan XcodeInstaller::uninstallPlan(std::string_view projectPath, const std::string& pbxproj,
                                          const XcodeBuildNature::ReadFile& readFile,
                                          const std::optional<InstallRecord>& record,
                                          PBXProjectCache& projects) const {
  // Throws the parse error for a text that is no project file, before any work starts.
  const PBXProjectFile& file = projects.parsed(pbxproj);
  RemovalRun run{options, file, record, {}, {}, {}, {}};
  if (record) {
    for (const InstallRecord::SettingEdit& edit : record->settings) {
      // try_emplace keeps the first edit of a duplicated target, configuration and key.
      run.recorded.try_emplace(RemovalRun::settingKey(edit.target, edit.configuration, edit.key), &edit);
    }
  }

  // What belongs to the helper: its package references, the product
  // dependencies on it (by product, else by package) and their build files.
  RemovalIDs references;
  for (const PackageRef& ref : packageReference(file, options)) references.insert(ref.id);
  RemovalIDs helperIDs = references;
  // One walk over the objects finds both kinds; the sets need no file order.
  std::vector<std::pair<const std::string*, const PBXNode*>> dependencies, buildFiles;
  for (const auto& [id, entry] : file.objects()) {
    const PBXNode* isa = removalString(*entry.value, "isa");
    if (isa == nullptr) continue;
    if (isa->text == "XCSwiftPackageProductDependency") dependencies.emplace_back(&id, entry.value);
    if (isa->text == "PBXBuildFile") buildFiles.emplace_back(&id, entry.value);
  }
  RemovalIDs products;
  for (const auto& [id, node] : dependencies) {
    const PBXNode* product = removalString(*node, "productName");
    const PBXNode* package = removalString(*node, "package");
    // A product dependency is the helper's by its product name, or by a package field that points
    // at one of the helper's references.
    if ((product != nullptr && product->text == options.productName) ||
        (package != nullptr && references.contains(package->text))) {
      products.insert(*id);
    }
  }
  for (const auto& [id, node] : buildFiles) {
    const PBXNode* productRef = removalString(*node, "productRef");
    // Build files count as the helper's only through a productRef to one of those products.
    if (productRef != nullptr && products.contains(productRef->text)) helperIDs.insert(*id);
  }
  helperIDs.insert(products.begin(), products.end());
  if (!references.empty()) {
    run.summary.push_back("Removes the KestrelKit package from " + std::string(PathText::lastComponent(projectPath)) +
                          ".");
  }

  // References to them.
  if (const PBXNode* root = file.rootObject()) {
    // Removed whole only when the record created the root's packageReferences list.
    removeElements(file, *root, "packageReferences", "project.packageReferences", helperIDs, record, run.edits);
  }
  const std::vector<PBXProjectFile::Target> targets = file.targets();
  for (const PBXProjectFile::Target& target : targets) {
    if (target.node == nullptr) continue;
    removeElements(file, *target.node, "packageProductDependencies",
                   "target:" + target.name + ".packageProductDependencies", helperIDs, record, run.edits);
    // Uses the same product-name test as install; the summary line comes whether or not an edit
    // was made for the target.
    if (productDependency(target, file, options)) run.summary.push_back(target.name + ": stops building KestrelKit.");
  }
  for (const PBXEntry& object : file.objectsEntry().value->entries) {
    const PBXNode* isa = removalString(*object.value, "isa");
    // A build phase's file list stays even when it empties.
    if (isa != nullptr && isa->text.ends_with("BuildPhase")) {
      // The empty marker never matches, so a build phase's files list never goes whole.
      removeElements(file, *object.value, "files", "", helperIDs, record, run.edits);
    }
  }

  // Removes the helper's object entries themselves; the steps above only edited lists inside other
  // objects.
  run.objects(helperIDs);

  std::map<std::string, std::string, std::less<>> usage;
  // Holds the voice keys too, whatever the options say, so keys an earlier voice install added are
  // found.
  for (const auto& [key, text] : allUsageKeys(options)) usage.emplace("INFOPLIST_KEY_" + key, text);
  for (const PBXProjectFile::Target& target : targets) {
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      run.configuration(target, configuration, usage);
    }
  }
  if (record) {
    for (const InstallRecord::PlistEdit& edit : record->plists) run.addPlist(edit.path);
  }
  // The generated plist is always tried last; paths already collected are not added twice.
  run.addPlist(options.generatedPlistPath);

  InstallPlan plan;
  plan.kind = InstallerKind::xcode;
  plan.action = InstallPlan::Action::uninstall;
  plan.workingDirectory = projectFolder(projectPath);
  const std::string& folder = plan.workingDirectory;
  if (!run.edits.edits.empty()) {
    // All edits apply in one pass; check re-parses the result and throws when it is no project
    // file, so a broken text never reaches the plan.
    std::string after = run.edits.apply(pbxproj);
    projects.check(after);
    plan.changes.push_back({InstallerPath::join(projectPath, "project.pbxproj"), pbxproj, std::move(after)});
  }

  for (const std::string& path : run.plists) {
    // The paths come from the project file and the record: none may steer
    // the removal outside the install root.
    if (leavesInstallRoot(folder, path)) continue;
    const std::string fullPath = InstallerPath::join(folder, path);
    const std::optional<std::string> text = readFile(fullPath);
    // Unreadable or missing Info.plist files are skipped without a note.
    if (!text) continue;
    std::vector<std::string> addedKeys;
    if (record) {
      const auto edit = std::find_if(record->plists.begin(), record->plists.end(),
                                     [&path](const InstallRecord::PlistEdit& e) { return e.path == path; });
      if (edit != record->plists.end()) {
        std::copy_if(edit->addedKeys.begin(), edit->addedKeys.end(), std::back_inserter(addedKeys),
                     [](const std::string& key) { return key != "NSBonjourServices"; });
      }
    }
    std::string after;
    try {
      after = InfoPlistEditor(*text).removing(allUsageKeys(options), addedKeys,
                                              {{"NSBonjourServices", options.bonjourServices}}, {"NSBonjourServices"});
    } catch (const InstallerError&) {
      // An Info.plist the editor cannot handle is skipped; the rest of the removal goes on.
      continue;
    }
    if (after == *text) continue;
    bool empty = false;
    // Only the generated plist may be deleted, and only when nothing is left in it; if the edited
    // text cannot be read back, empty stays false and the file is rewritten.
    if (path == options.generatedPlistPath) {
      try {
        empty = InfoPlistEditor(after).entries().empty();
      } catch (const InstallerError&) {
      }
    }
    if (empty) {
      // A change with no text afterwards deletes the file.
      plan.changes.push_back({fullPath, *text, std::nullopt});
      run.summary.push_back("Deletes " + path + ".");
    } else {
      plan.changes.push_back({fullPath, *text, std::move(after)});
      run.summary.push_back(path + ": removes the QUIBO Bonjour service and usage descriptions.");
    }
  }

  // Package.resolved is looked at only when the project had helper package references.
  if (!references.empty()) {
    const std::string path = InstallerPath::join(projectPath, removalResolvedPath);
    if (const auto text = readFile(path); text && onlyPinIsHelper(*text)) {
      plan.changes.push_back({path, *text, std::nullopt});
      run.summary.push_back("Deletes " + path + ": Xcode wrote it only to pin KestrelKit.");
    }
  }
  if (!plan.changes.empty() && !record) run.summary.emplace_back(removalObjCSentence);
  plan.summary = std::move(run.summary);
  return plan;
}

}  // namespace Kestrel
