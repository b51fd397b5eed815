#pragma once
// What the Mac side found out about the developer's project for a ticket.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A candidate source location; higher scores rank first.
struct ScoredLocation {
  std::string file;
  std::int64_t line = 0;
  double score = 0;
  std::optional<std::string> reason;

  KESTREL_RECORD(ScoredLocation)
};

// An excerpt of source around one line; line numbers count from 1.
struct CodeContext {
  std::string file;
  std::int64_t startLine = 0;
  std::vector<std::string> lines;
  std::int64_t highlightLine = 0;

  KESTREL_RECORD(CodeContext)
};

struct GitInfo {
  std::optional<std::string> branch;
  std::optional<std::string> lastCommit;  // short hash and subject on one line
  std::vector<std::string> dirtyFiles;

  KESTREL_RECORD(GitInfo)
};

struct Enrichment {
  std::optional<std::string> projectRoot;
  std::optional<GitInfo> git;
  std::optional<CodeContext> code;
  std::vector<ScoredLocation> candidates;  // best first
  std::optional<std::string> deliveredTo;
  std::optional<std::string> folder;

  KESTREL_RECORD(Enrichment)
};

}  // namespace Kestrel
