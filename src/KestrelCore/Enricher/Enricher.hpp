#pragma once
// Turns a captured ticket into one that points at the developer's code: each
// circled target gets a source location where one can be found (call-site
// addresses symbolicated with atos, storyboard object ids looked up in the
// project index), targets still without one get ranked guesses from the
// source matcher, and the ticket's enrichment gets the project root, git
// facts, a short excerpt around the best location and the five best
// candidates. It never fails: what cannot be found stays as it was.
//
// Hand it only tickets that passed the device ticket sanitising, which
// clears what a phone claimed as enrichment, so the project root read here is
// the host's own. Every file it shows passes the source path rule.
//
// An Enricher holds no mutable state; enrich() blocks its caller while the
// tools run (atos one target after another, the three git commands at once).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Enricher/ProjectIndex.hpp"
#include "KestrelCore/Enricher/SourceMatcher.hpp"
#include "KestrelCore/Process/CommandRunning.hpp"
#include "KestrelProtocol/Model/Enrichment.hpp"
#include "KestrelProtocol/Model/SourceLocation.hpp"
#include "KestrelProtocol/Model/Target.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel {

class Enricher {
 public:
  // The app binary to symbolicate against, from the app's bundle id and the
  // image UUID the phone reported; none when there is no such binary. Called
  // on the caller's thread; must be safe to call from any thread.
  using BinaryLocator =
      std::function<std::optional<std::string>(std::string_view bundleID, std::string_view imageUUID)>;

  static constexpr CommandRunning::Seconds atosTimeout{8};
  static constexpr CommandRunning::Seconds branchTimeout{4};
  static constexpr CommandRunning::Seconds lastCommitTimeout{4};
  static constexpr CommandRunning::Seconds statusTimeout{6};

  // The least confidence of a target located by atos, and by a storyboard id.
  static constexpr double symbolicatedConfidence = 0.8;
  static constexpr double storyboardConfidence = 0.75;
  // A target's matcher scores are weighed by its confidence, but by no less.
  static constexpr double leastMatcherWeight = 0.35;
  static constexpr std::size_t matcherCandidatesPerTarget = 3;
  static constexpr std::size_t candidatesKept = 5;
  static constexpr std::int64_t excerptRadius = 4;  // lines either side

  // A code address as atos may take it: "0x" and 1 to 16 hexadecimal
  // digits. Addresses come from the phone, and one starting with "-" would
  // be an option.
  static constexpr std::size_t maxAddressDigits = 16;

  // An atos line ending in "(File.swift:12)": the file and the line.
  static constexpr std::string_view atosLocationPattern = R"re(\(([^()]+\.(?:swift|m|mm|c|cpp)):(\d+)\)\s*$)re";
  static constexpr std::string_view storyboardIDPattern = "[A-Za-z0-9]{3}-[A-Za-z0-9]{2}-[A-Za-z0-9]{3}";

  // `home` is the user's home folder, for the source path rule.
  Enricher(std::shared_ptr<const CommandRunning> runner, std::shared_ptr<const ProjectIndex> index,
           BinaryLocator binaryLocator, std::string home);

  const std::shared_ptr<const ProjectIndex>& index() const { return index_; }

  // A copy of the ticket with its targets and enrichment updated.
  Ticket enrich(Ticket ticket) const;

  // The lines from `line` - radius to `line` + radius of a project source
  // file, when the source path rule allows it; none when it does not, when
  // the file cannot be read as UTF-8 or the line is not in it. A relative
  // file is looked for under the root, then as the first index file of the
  // same name; `file` is kept as it was passed.
  std::optional<CodeContext> codeContext(const std::string& file, std::int64_t line,
                                         const std::optional<std::string>& root, std::int64_t radius) const;

  // The locations of atos output, in line order: lines ending in a source
  // file and line in parentheses; other lines, and lines whose number does
  // not fit 64 bits, are skipped.
  static std::vector<SourceLocation> parseAtos(std::string_view output);
  // Every storyboard object id in the text, left to right, repeats kept.
  static std::vector<std::string> storyboardIDs(std::string_view text);

  // The target located from its call-site addresses with atos, or unchanged.
  Target symbolicate(const Target& target, std::string_view bundleID) const;
  // The git facts of a project folder; none when it is not inside a work
  // tree.
  std::optional<GitInfo> gitInfo(const std::string& root) const;

  // One candidate per file and line, in order of first appearance, the one
  // with the strictly highest score kept (the earliest among equals).
  static std::vector<ScoredLocation> mergeCandidates(const std::vector<ScoredLocation>& candidates);
  // Highest score first, equals in their order.
  static void sortCandidates(std::vector<ScoredLocation>& candidates);

  // "0x" and 1 to maxAddressDigits hexadecimal digits.
  static bool isCodeAddress(std::string_view text);
  // The 36-character text form of a UUID, in either case.
  static bool isUUID(std::string_view text);

 private:
  std::shared_ptr<const CommandRunning> runner_;
  std::shared_ptr<const ProjectIndex> index_;
  std::optional<SourceMatcher> matcher_;
  BinaryLocator binaryLocator_;
  std::string home_;
};

}  // namespace Kestrel
