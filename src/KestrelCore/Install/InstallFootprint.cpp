/*
 * Remembers a project's package files and a manifest before the helper is installed, and after its
 * removal puts back package files a tool merely reformatted. capture() reads package.json and
 * package-lock.json under the working directory and takes a manifest; settle(), run on that stored
 * footprint, rewrites each restorable original whose current text is the same JSON value in other
 * bytes, then compares the old manifest with a fresh one.
 */
#include "KestrelCore/Install/InstallFootprint.hpp"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(InstallFootprint::Settled, KESTREL_FIELD(restored), KESTREL_FIELD(leftOver))
KESTREL_DEFINE_RECORD(InstallFootprint, KESTREL_FIELD(manifest), KESTREL_FIELD(originals))

namespace {

// Text that does not parse gives none instead of throwing, so formatRestored() treats it as not
// JSON.
std::optional<nlohmann::json> footprintJSON(std::string_view text) {
  try {
    return UntypedJSON::parse(text);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

// A stored footprint names the files to write back; only the package files
// it was made of, inside the project, are ever written.
bool isRestorablePath(const std::string& root, const std::string& relative) {
  // "app/package.json" can pass on its last component while "app/.npmrc" never does, whatever
  // leavesRoot says.
  const std::string_view name = PathText::lastComponent(relative);
  return std::find(InstallFootprint::originalFileNames.begin(), InstallFootprint::originalFileNames.end(), name) !=
             InstallFootprint::originalFileNames.end() &&
         !InstallerPath::leavesRoot(root, relative);
}

}  // namespace

// Names the first four paths in leftOver.all()'s order; with six paths it names four and adds "
// and 2 more".
std::optional<std::string> InstallFootprint::Settled::sentence() const {
  if (leftOver.isEmpty()) return std::nullopt;
  const std::vector<std::string> all = leftOver.all();
  constexpr std::size_t shownCount = 4;
  const std::vector<std::string> shown(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(
                                                                     std::min(shownCount, all.size())));
  std::string text = "Left as your package manager or build tools wrote it: " + SeparatedText::joined(shown, ", ");
  if (all.size() > shownCount) text += " and " + std::to_string(all.size() - shownCount) + " more";
  return text + ".";
}

InstallFootprint InstallFootprint::capture(const std::string& root, const std::string& workingDirectory,
                                           const InstallerFileSystem& fs) {
  InstallFootprint footprint;
  for (const std::string_view name : originalFileNames) {
    // The key stays relative to the root so settle() can join it to the root again; a file
    // readBounded gives nothing for is not kept.
    std::string relative = InstallerPath::join(workingDirectory, name);
    if (std::optional<std::string> text =
            fs.readBounded(InstallerPath::join(root, relative), ProjectManifest::maxFileBytes)) {
      footprint.originals.insert_or_assign(std::move(relative), std::move(*text));
    }
  }
  footprint.manifest = ProjectManifest::capture(root, fs);
  return footprint;
}

std::optional<std::string> InstallFootprint::formatRestored(std::string_view original, std::string_view current) {
  // Bytes, not canonical equivalence: the point is to give the file back
  // exactly as it was.
  if (original == current) return std::nullopt;
  // nlohmann::json compares objects by key, not by order, so reindented or reordered output of the
  // same value counts as equal and the saved bytes come back.
  const std::optional<nlohmann::json> before = footprintJSON(original);
  if (!before) return std::nullopt;
  const std::optional<nlohmann::json> after = footprintJSON(current);
  if (!after || *before != *after) return std::nullopt;
  return std::string(original);
}

InstallFootprint::Settled InstallFootprint::settle(const std::string& root, InstallerFileSystem& fs) const {
  Settled settled;
  for (const auto& [relative, saved] : originals) {
    if (!isRestorablePath(root, relative)) continue;
    const std::string path = InstallerPath::join(root, relative);
    // Paths fs.outsideLink flags, unreadable files and files whose JSON value changed are all left
    // alone.
    if (fs.outsideLink(root, path, true)) continue;
    const std::optional<std::string> current = fs.read(path);
    if (!current) continue;
    const std::optional<std::string> text = formatRestored(saved, *current);
    if (!text) continue;
    try {
      fs.write(path, *text);
    } catch (const std::exception&) {
      continue;  // left as the tool wrote it
    }
    settled.restored.push_back(relative);
  }
  std::sort(settled.restored.begin(), settled.restored.end());
  // A manifest cut short on either side gives no difference, leaving leftOver empty.
  if (manifest.truncated) return settled;
  const ProjectManifest now = ProjectManifest::capture(root, fs);
  if (now.truncated) return settled;
  settled.leftOver = manifest.packageManagerDifference(now);
  return settled;
}

}  // namespace Kestrel
