#pragma once
// The app identities one project builds, and whether a running app's id is
// one of them: the phone-setup checklist and the search for a running app's
// project both ask.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

enum class IdentityMatch { yes, no, unknown };

struct AppIdentity {
  std::vector<std::string> iosIDs;
  // Identifiers with parts no project file resolves, each such part "*".
  std::vector<std::string> iosPatterns;
  std::vector<std::string> androidIDs;
  // Whether the app module's build script mentions Compose; none when no
  // build script was read.
  std::optional<bool> androidCompose;

  bool isEmpty() const { return iosIDs.empty() && iosPatterns.empty() && androidIDs.empty(); }
  // `unknown` when there is no id or the project gives nothing to compare with.
  IdentityMatch match(const std::optional<std::string>& bundleId, bool isAndroid) const;
  // A lower-cased pattern cut at "*" against a lower-cased id: the pieces
  // must follow each other in order, the first at the start and the last at
  // the end.
  static bool patternMatches(std::string_view pattern, std::string_view id);

  bool operator==(const AppIdentity&) const = default;
};

}  // namespace Kestrel
