/*
 * Fills a ticket's enrichment in one pass: targets first go through atos for a source location,
 * then ones still without a source are looked up as storyboard elements in the project index, and
 * the rest feed a scored candidate list from the source matcher. Relative file names are then
 * swapped for the index's, git facts come from three commands run at once, and a code excerpt is
 * read around the primary target's location or the best candidate. Each step skips targets an
 * earlier step resolved, so their order matters.
 */
#include "KestrelCore/Enricher/Enricher.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>
#include <unordered_map>
#include <utility>

#include "KestrelCore/TicketStore/SourceReader.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

namespace fs = std::filesystem;

// Positions in the pattern array built below; the two lists must stay in the same order.
enum EnricherPattern : std::size_t { atosLocation, storyboardID };

// The patterns compile once for the process; each thread gets its own matchers, because an ICU
// RegexMatcher holds the state of its current search.
CompiledPatterns::Matchers& enricherMatchers() {
  static const CompiledPatterns& patterns = CompiledPatterns::make(
      std::array<std::string_view, 2>{Enricher::atosLocationPattern, Enricher::storyboardIDPattern});
  thread_local CompiledPatterns::Matchers matchers(patterns);
  return matchers;
}

// Longer texts than ICU can index are not searched.
constexpr std::size_t maxSearchedBytes = std::numeric_limits<std::int32_t>::max() / 2;

icu::UnicodeString wideText(std::string_view text) {
  // The cast to 32 bits stays in range because both callers first skip text over maxSearchedBytes.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string groupText(const icu::RegexMatcher& m, const icu::UnicodeString& wide, int number) {
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t start = m.start(number, status);
  const std::int32_t end = m.end(number, status);
  std::string out;
  // A group that took no part in the match has start -1 and gives an empty string.
  if (U_SUCCESS(status) && start >= 0) wide.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

// The larger of the two, the floor for a value that is not a number.
double atLeast(double value, double floor) { return value > floor ? value : floor; }

// With no slash rfind gives npos, and npos + 1 wraps to 0, so "b.swift" stays whole while
// "a/b.swift" gives "b.swift".
std::string_view lastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text split at line feeds, empty pieces left out.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // The min turns a missing final line feed into the text's end; "a\n\nb" gives "a" and "b".
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Runs body(0) to body(count - 1) at once, one on the caller's thread and
// each other on a thread of its own: the bodies wait on outside tools, not on
// cores. A thread that cannot be started leaves its body to the caller.
void runAtOnce(std::size_t count, const std::function<void(std::size_t)>& body) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  // Starting with 0 makes the caller always run body(0); reserving up front keeps push_back in the
  // catch from allocating.
  std::vector<std::size_t> left = {0};
  left.reserve(count);
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(body, i);
    } catch (...) {
      left.push_back(i);
    }
  }
  for (const std::size_t i : left) body(i);
  // Every thread is joined before return, so bodies may hold references into the caller's frame.
  for (std::thread& thread : threads) thread.join();
}

struct GitCommand {
  std::vector<std::string> arguments;
  CommandRunning::Seconds timeout;
};

}  // namespace

Enricher::Enricher(std::shared_ptr<const CommandRunning> runner, std::shared_ptr<const ProjectIndex> index,
                   BinaryLocator binaryLocator, std::string home)
    : runner_(std::move(runner)),
      index_(std::move(index)),
      binaryLocator_(std::move(binaryLocator)),
      home_(std::move(home)) {
  // matcher_ exists exactly when an index does; enrich reaches matcher_ only inside its index
  // branch.
  if (index_) matcher_.emplace(index_);
}

Ticket Enricher::enrich(Ticket ticket) const {
  Enrichment enrichment = ticket.enrichment.value_or(Enrichment{});
  std::optional<std::string> root = enrichment.projectRoot;
  // A root already in the ticket's enrichment wins over the index's root.
  if (!root && index_) root = index_->root;

  for (Target& target : ticket.targets) target = symbolicate(target, ticket.app.bundleId);

  if (index_) {
    for (Target& target : ticket.targets) {
      if (target.source || !target.storyboardRef) continue;
      const std::vector<std::string> ids = storyboardIDs(*target.storyboardRef);
      // The last id names the object itself; earlier ones its scene.
      for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        if (const std::optional<ProjectIndex::Entry> entry = index_->storyboardElement(*id)) {
          target.source = SourceLocation{entry->file, entry->line, std::nullopt};
          target.kind = Target::Kind::storyboard;
          target.confidence = atLeast(target.confidence, storyboardConfidence);
          break;
        }
      }
    }

    // Candidates from an earlier enrichment stay and are merged with the new ones.
    std::vector<ScoredLocation> candidates = std::move(enrichment.candidates);
    for (const Target& target : ticket.targets) {
      if (target.source) continue;
      // The matcher's score is scaled by the target's confidence, floored at leastMatcherWeight; a
      // score of 0.8 for a target of confidence 0.5 becomes 0.4 when 0.5 is above that floor.
      const double weight = atLeast(target.confidence, leastMatcherWeight);
      for (ScoredLocation& found :
           matcher_->candidates(SourceMatcher::clue(target, ticket.screen), matcherCandidatesPerTarget)) {
        found.score *= weight;
        candidates.push_back(std::move(found));
      }
    }
    // One candidate per file and line, highest scores first, then cut to candidatesKept.
    candidates = mergeCandidates(candidates);
    sortCandidates(candidates);
    if (candidates.size() > candidatesKept) candidates.resize(candidatesKept);
    enrichment.candidates = std::move(candidates);

    // Files as the project names them. An empty file ends every path, so it
    // is left alone rather than pointed at the index's first file.
    for (Target& target : ticket.targets) {
      if (!target.source || target.source->file.empty() || target.source->file.front() == '/') continue;
      std::string& file = target.source->file;
      for (const ProjectIndex::Entry& entry : index_->entries) {
        // A suffix match either way, and the first entry in the index's order wins.
        if (entry.file.ends_with(file) || file.ends_with(entry.file)) {
          file = entry.file;
          break;
        }
      }
    }
  }

  // Without a root the git facts from an earlier enrichment stay as they were.
  if (root) enrichment.git = gitInfo(*root);

  std::optional<SourceLocation> location;
  if (const std::optional<Target> primary = ticket.primaryTarget(); primary && primary->source) {
    location = primary->source;
  } else if (!enrichment.candidates.empty()) {
    location = SourceLocation{enrichment.candidates.front().file, enrichment.candidates.front().line, std::nullopt};
  }
  // Runs after the renaming above, so a target's excerpt is read under the index's name for its
  // file.
  if (location) enrichment.code = codeContext(location->file, location->line, root, excerptRadius);

  enrichment.projectRoot = root;
  ticket.enrichment = std::move(enrichment);
  return ticket;
}

std::optional<CodeContext> Enricher::codeContext(const std::string& file, std::int64_t line,
                                                 const std::optional<std::string>& root, std::int64_t radius) const {
  std::string path = file;
  std::optional<std::string> policyRoot = root;
  // An absolute path is read as given; a relative one is joined to the root, or, when that file is
  // missing, to the first index entry with the same last component; with no root it is read as
  // given.
  if (!file.empty() && file.front() == '/') {
    if (!policyRoot && index_) policyRoot = index_->root;
  } else if (root) {
    std::error_code error;
    const fs::path joined = fs::path(*root) / file;
    // With an error code exists does not throw; an error counts as missing.
    if (fs::exists(joined, error)) {
      path = joined.string();
    } else if (index_) {
      const std::string_view name = lastComponent(file);
      const auto entry = std::find_if(index_->entries.begin(), index_->entries.end(),
                                      [&](const ProjectIndex::Entry& e) { return lastComponent(e.file) == name; });
      if (entry != index_->entries.end()) path = (fs::path(*root) / entry->file).string();
    }
  } else if (index_) {
    policyRoot = index_->root;
  }

  // The policy root goes to SourceReader::read with home_; here it falls back to the index's root
  // when none was passed.
  const std::optional<std::string> text = SourceReader::read(
      path, policyRoot ? std::optional<std::string_view>(*policyRoot) : std::nullopt, home_);
  if (!text || line < 1) return std::nullopt;

  // Every line feed ends a line, so a final one leaves an empty last line.
  const std::int64_t lineCount = static_cast<std::int64_t>(std::count(text->begin(), text->end(), '\n')) + 1;
  if (line > lineCount) return std::nullopt;
  radius = std::clamp<std::int64_t>(radius, 0, lineCount);

  CodeContext context;
  // Keeps the caller's name, not the path that was read.
  context.file = file;
  context.startLine = std::max<std::int64_t>(1, line - radius);
  context.highlightLine = line;
  const std::int64_t lastLine = std::min(line + radius, lineCount);
  std::size_t at = 0;
  for (std::int64_t number = 1; number <= lastLine; ++number) {
    const std::size_t end = std::min(text->find('\n', at), text->size());
    if (number >= context.startLine) {
      std::string_view piece(text->data() + at, end - at);
      // A file with CR LF endings shows its lines without the CR.
      if (piece.ends_with('\r')) piece.remove_suffix(1);
      context.lines.emplace_back(piece);
    }
    at = end + 1;
  }
  return context;
}

// Takes the first match on each non-empty line, group 1 as the file and group 2 as the line
// number; lines without a match are skipped, so output lines and locations need not line up.
std::vector<SourceLocation> Enricher::parseAtos(std::string_view output) {
  std::vector<SourceLocation> locations;
  icu::RegexMatcher& m = enricherMatchers()[atosLocation];
  for (const std::string_view line : nonEmptyLines(output)) {
    if (line.size() > maxSearchedBytes) continue;
    const icu::UnicodeString wide = wideText(line);
    m.reset(wide);
    UErrorCode status = U_ZERO_ERROR;
    if (!m.find(status) || U_FAILURE(status)) continue;
    // \d takes any decimal digit; only ASCII ones make a line number.
    const std::string digits = groupText(m, wide, 2);
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // A number past 64 bits also fails here and skips the line.
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    locations.push_back(SourceLocation{groupText(m, wide, 1), number, std::nullopt});
  }
  m.reset(icu::UnicodeString());
  return locations;
}

// Every whole match, in text order; an over-long text gives none.
std::vector<std::string> Enricher::storyboardIDs(std::string_view text) {
  std::vector<std::string> ids;
  if (text.size() > maxSearchedBytes) return ids;
  icu::RegexMatcher& m = enricherMatchers()[storyboardID];
  const icu::UnicodeString wide = wideText(text);
  m.reset(wide);
  UErrorCode status = U_ZERO_ERROR;
  while (m.find(status) && U_SUCCESS(status)) ids.push_back(groupText(m, wide, 0));
  m.reset(icu::UnicodeString());
  return ids;
}

Target Enricher::symbolicate(const Target& target, std::string_view bundleID) const {
  // Only a target with no source and at least one reported address is worth running atos for; any
  // other comes back unchanged.
  if (target.source || !target.unresolved || target.unresolved->addresses.empty()) return target;
  const Unresolved& unresolved = *target.unresolved;
  // What the phone reported reaches atos and the host only in a form that
  // cannot be taken for anything else.
  if (!isCodeAddress(unresolved.loadAddress) ||
      !std::all_of(unresolved.addresses.begin(), unresolved.addresses.end(), isCodeAddress) ||
      !isUUID(unresolved.imageUUID) || !binaryLocator_) {
    return target;
  }
  const std::optional<std::string> binary = binaryLocator_(bundleID, unresolved.imageUUID);
  if (!binary) return target;

  // The binary after -o, the load address after -l, then each address.
  std::vector<std::string> arguments = {"-o", *binary, "-l", unresolved.loadAddress};
  arguments.insert(arguments.end(), unresolved.addresses.begin(), unresolved.addresses.end());
  // runner_ is used unchecked here and in gitInfo, so an Enricher that may symbolicate or has a
  // root needs a runner.
  const CommandResult result = runner_->run("atos", arguments, std::nullopt, atosTimeout);
  if (result.code != 0) return target;
  std::vector<SourceLocation> locations = parseAtos(result.output);
  if (locations.empty()) return target;

  Target located = target;
  located.source = std::move(locations.front());
  // The first parsed location becomes the source and the rest call sites, in output order.
  located.callSites.assign(std::make_move_iterator(locations.begin() + 1), std::make_move_iterator(locations.end()));
  located.confidence = atLeast(target.confidence, symbolicatedConfidence);
  return located;
}

std::optional<GitInfo> Enricher::gitInfo(const std::string& root) const {
  // Built once and shared by every call; each command's index is its result slot's index.
  static const std::array<GitCommand, 3> commands = {
      GitCommand{{"rev-parse", "--abbrev-ref", "HEAD"}, branchTimeout},
      GitCommand{{"log", "-1", "--pretty=%h %s"}, lastCommitTimeout},
      // A file-system monitor would outlive the run and hold its output open.
      GitCommand{{"-c", "core.fsmonitor=false", "status", "--porcelain"}, statusTimeout},
  };
  constexpr std::int32_t notRun = 127;
  // Slots start as failed results, so a command whose run throws reads as failed; the lock
  // serialises writes from the threads.
  Locked<std::array<CommandResult, 3>> results(
      std::array<CommandResult, 3>{CommandResult{notRun, ""}, CommandResult{notRun, ""}, CommandResult{notRun, ""}});
  runAtOnce(commands.size(), [&](std::size_t i) {
    CommandResult result;
    try {
      result = runner_->run("git", commands[i].arguments, root, commands[i].timeout);
    } catch (...) {
      return;  // as if it never ran
    }
    results.withLock([&](std::array<CommandResult, 3>& slots) { slots[i] = std::move(result); });
  });
  const std::array<CommandResult, 3> slots = results.copy();

  // Without a branch there is no git info at all, whatever the other two commands gave; a failed
  // log only leaves lastCommit unset.
  if (slots[0].code != 0) return std::nullopt;
  GitInfo info;
  info.branch = std::string(UnicodeText::trimmedWhiteSpace(slots[0].output));
  if (slots[1].code == 0) info.lastCommit = std::string(UnicodeText::trimmedWhiteSpace(slots[1].output));
  // "XY path" or "XY old -> new": the status letters and the space go.
  for (const std::string_view line : nonEmptyLines(slots[2].output)) {
    const std::string_view status = UnicodeText::graphemePrefix(line, 3);
    const std::string_view path = UnicodeText::trimmedBlanks(line.substr(status.size()));
    if (!path.empty()) info.dirtyFiles.emplace_back(path);
  }
  return info;
}

// Keys on file and line, keeps the first-seen position, and replaces a kept candidate only with a
// strictly higher score, so on a tie the earlier one stays.
std::vector<ScoredLocation> Enricher::mergeCandidates(const std::vector<ScoredLocation>& candidates) {
  std::vector<ScoredLocation> kept;
  std::unordered_map<std::string, std::size_t> places;
  for (const ScoredLocation& candidate : candidates) {
    const auto [place, isNew] = places.try_emplace(candidate.file + ":" + std::to_string(candidate.line), kept.size());
    if (isNew) {
      kept.push_back(candidate);
    } else if (candidate.score > kept[place->second].score) {
      kept[place->second] = candidate;
    }
  }
  return kept;
}

void Enricher::sortCandidates(std::vector<ScoredLocation>& candidates) {
  // Stable, so candidates with equal scores keep their merged order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ScoredLocation& a, const ScoredLocation& b) { return a.score > b.score; });
}

bool Enricher::isCodeAddress(std::string_view text) {
  // Only a lowercase "0x" prefix, then one to maxAddressDigits hex digits of either case; "0X1F"
  // and a bare "0x" fail.
  if (!text.starts_with("0x")) return false;
  const std::string_view digits = text.substr(2);
  return !digits.empty() && digits.size() <= maxAddressDigits && std::all_of(digits.begin(), digits.end(), isHexDigit);
}

bool Enricher::isUUID(std::string_view text) { return UUID::isText(text); }

}  // namespace Kestrel
