#pragma once
// The product's public addresses, kept in one place: the Doctor's advice,
// onboarding's overlay offer and the bug report all point people at them.

#include <string_view>

namespace Kestrel::ProductAddresses {

// Where the person downloads the application again.
inline constexpr std::string_view downloadSite = "https://quibo.dev/download";
// The documentation site, scheme and host; pages append their paths.
inline constexpr std::string_view documentationSite = "https://quibo.dev";
// The public issue tracker's new-issue page and its template chooser.
inline constexpr std::string_view issueTrackerNewIssue = "https://github.com/quibo-dev/quibo/issues/new";
inline constexpr std::string_view issueTrackerChooser = "https://github.com/quibo-dev/quibo/issues/new/choose";

}  // namespace Kestrel::ProductAddresses
