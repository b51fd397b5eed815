/*
 * Derives a session's project name and its phone-facing Destination from the session's own fields,
 * and gives AgentSession its JSON field list. destination() calls projectName(), so the project
 * shown to the phone and the one used elsewhere come from the same rule.
 */
#include "KestrelCore/Agents/AgentSession.hpp"

#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {

// hasMCP and opener are the only fields given modifiers, defaulted and lenient respectively; every
// other field is read as is.
KESTREL_DEFINE_RECORD(AgentSession, KESTREL_FIELD(id), KESTREL_FIELD(client), KESTREL_FIELD(hostApp),
                      KESTREL_FIELD(hostBundleID), KESTREL_FIELD(workingDirectory), KESTREL_FIELD(windowTitle),
                      KESTREL_FIELD(tabHint), KESTREL_FIELD(lastFocused), KESTREL_FIELD(hasMCP).defaulted(),
                      KESTREL_FIELD(opener).lenient(), KESTREL_FIELD(tty), KESTREL_FIELD(processID),
                      KESTREL_FIELD(conversationID), KESTREL_FIELD(folderName), KESTREL_FIELD(conversationTitle))

std::optional<std::string> AgentSession::projectName() const {
  if (workingDirectory) {
    const std::string_view last = PathText::lastComponent(*workingDirectory);
    if (!last.empty()) return std::string(last);
  }
  // Reached when there is no working folder or its last component is empty, so the result may
  // still be nullopt.
  return folderName;
}

Destination AgentSession::destination() const {
  std::string host = hostApp;
  if (tabHint) host += " " + *tabHint;
  std::string detail;
  // Example: project "api", hostApp "Terminal", tabHint "2" gives detail "api · Terminal 2".
  // Missing or empty parts are skipped, so no separator is left dangling.
  for (const std::optional<std::string>& part : {projectName(), std::optional<std::string>(std::move(host))}) {
    if (!part || part->empty()) continue;
    if (!detail.empty()) detail += " \u00B7 ";
    detail += *part;
  }
  Destination destination;
  destination.agent = std::string(displayName(client));
  // Detail stays unset rather than an empty string when both parts are missing.
  if (!detail.empty()) destination.detail = std::move(detail);
  destination.id = id;
  return destination;
}

}  // namespace Kestrel
