/*
 * Scores agent sessions against a project root and orders them, and parses the process and lsof
 * outputs the host gathers. Each session's score is computed once into a parallel vector, and an
 * index order is then sorted from it, so sessions are moved only once. Folders are normalised with
 * the same home before comparing.
 */
#include "KestrelCore/Agents/SessionResolver.hpp"

#include <algorithm>
#include <numeric>

#include "KestrelCore/Agents/ListingFields.hpp"
#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/HomeDirectory.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel::SessionResolver {
namespace {

double folderScore(const std::string& root, const std::string& folder) {
  if (folder == root) return 40;
  // The added "/" keeps "/a/app" from counting as inside "/a/application"; either folder may
  // contain the other.
  if (folder.starts_with(root + "/") || root.starts_with(folder + "/")) return 25;
  if (PathText::lastComponent(folder) == PathText::lastComponent(root)) return 10;
  return 0;
}

}  // namespace

std::vector<AgentSession> rank(std::vector<AgentSession> sessions, std::optional<std::string_view> projectRoot,
                               std::optional<std::string_view> pinnedSessionID) {
  // Reads the clock and the home folder once and hands them to the overload, so the result depends
  // only on its inputs.
  return rank(std::move(sessions), projectRoot, pinnedSessionID, Date::now(), homeDirectory());
}

std::vector<AgentSession> rank(std::vector<AgentSession> sessions, std::optional<std::string_view> projectRoot,
                               std::optional<std::string_view> pinnedSessionID, Date now, std::string_view home) {
  std::optional<std::string> root, rootName;
  if (projectRoot) {
    root = SessionPaths::normalized(*projectRoot, home);
    // The title test takes the root as given, not normalised.
    rootName = UnicodeText::lowercased(PathText::lastComponent(*projectRoot));
  }
  // Each session is scored once, against one reading of the clock, so the
  // order cannot shift while it is being sorted.
  std::vector<double> scores(sessions.size(), 0);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    const AgentSession& session = sessions[i];
    double& score = scores[i];
    if (pinnedSessionID && *pinnedSessionID == session.id) score += 100;
    if (root && session.workingDirectory) {
      score += folderScore(*root, SessionPaths::normalized(*session.workingDirectory, home));
    }
    if (rootName && session.windowTitle &&
        UnicodeText::lowercased(*session.windowTitle).find(*rootName) != std::string::npos) {
      score += 8;
    }
    if (session.lastFocused) {
      // Minutes are negative for past focus: 5 minutes ago adds 15, and 20 or more minutes ago
      // adds nothing.
      const double minutes = static_cast<double>(session.lastFocused->microsecondsSince1970 - now.microsecondsSince1970) / 60e6;
      score += std::max(0.0, 20 + minutes);
    }
    if (session.hasMCP) score += 2;
  }
  std::vector<std::size_t> order(sessions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices keeps each score beside its session; ties fall to the smaller id, so equal
  // scores come out in the same order every time.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (scores[a] != scores[b]) return scores[a] > scores[b];
    return sessions[a].id < sessions[b].id;
  });
  std::vector<AgentSession> ranked;
  ranked.reserve(sessions.size());
  // Each index appears once in the order, so every session is moved out exactly once.
  for (std::size_t index : order) ranked.push_back(std::move(sessions[index]));
  return ranked;
}

std::vector<ProcessEntry> parsePS(std::string_view text) {
  std::vector<ProcessEntry> entries;
  ListingFields::forEachLine(text, [&](std::string_view line) {
    std::string_view fields[3];
    // Lines with fewer than three fields are skipped before any number is read.
    if (ListingFields::split(line, fields, 3) < 3) return;
    const auto pid = ListingFields::decimal(fields[0]);
    const auto ppid = ListingFields::decimal(fields[1]);
    // Both ids must read as decimals; the command is kept only by its last path component, such as
    // "node" for "/usr/bin/node".
    if (pid && ppid) entries.push_back({*pid, *ppid, std::string(PathText::lastComponent(fields[2]))});
  });
  return entries;
}

std::map<std::int64_t, std::string> parseLsofCwd(std::string_view text) {
  std::map<std::int64_t, std::string> folders;
  std::optional<std::int64_t> current;
  ListingFields::forEachLine(text, [&](std::string_view line) {
    // A "p" line whose number does not read clears the current process, so the "n" lines after it
    // are dropped until the next readable "p" line; other lines such as "fcwd" are ignored.
    if (line.front() == 'p') {
      current = ListingFields::decimal(line.substr(1));
    } else if (line.front() == 'n' && current) {
      folders.insert_or_assign(*current, std::string(line.substr(1)));
    }
  });
  return folders;
}

}  // namespace Kestrel::SessionResolver
