#pragma once
// The public issue form, filled in: the app and macOS versions and a short
// summary of the setup's health. The form is public, so the summary carries
// no names: phone names, adb serials, project paths, e-mail and network
// addresses and product identifiers are scrubbed, and versions pass a strict
// filter. Pure functions of the facts and the Doctor's rows for them.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelCore/Doctor/ProductAddresses.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"

namespace Kestrel::BugReport {

inline constexpr std::string_view newIssueBase = ProductAddresses::issueTrackerNewIssue;
// The fallback link, for when a filled-in one cannot be formed.
const std::string& chooserURL();
// The longest link, in characters, that the issue form is given.
inline constexpr std::size_t maxURLLength = 6000;

// The text without spaces and tabs at its ends when it is 1 to 60 of ASCII
// letters, digits, space and ".-+()"; otherwise "unknown".
std::string safeLabel(std::string_view text);
// What a row says without naming anything of the person's.
std::string publicCheckText(const DiagnosticCheck& check);
// Display names by helper kind; other kinds have none.
const std::map<std::string, std::string, std::less<>>& platformNames();

// The versions line, one line per row, then phones, Android devices, agents
// and helper versions, scrubbed.
std::string publicSummary(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks);
// The app version and the macOS version ("Version " dropped), both safe labels.
std::pair<std::string, std::string> publicVersions(const DoctorFacts& facts);
// The facts' private strings (phone names, adb serials, the project path and
// its folder name), longest first and ignoring case, then e-mail, IPv4 and
// IPv6 addresses, home and system paths, drive-letter paths and product
// identifiers, each replaced by "…".
std::string scrubbed(std::string_view text, const DoctorFacts& facts);

// The link with every byte of the three values outside the unreserved set
// percent-encoded; a value that is not valid UTF-8 is left empty.
std::string issueURL(std::string_view summary, std::string_view version, std::string_view os);
// The link within `maxLength` characters: whole lines dropped from the end,
// then characters, the summary ending in "…"; a summary shrunk to "…" alone
// gives its link even when that is still too long. The chooser page when the
// link is no address with a scheme and a host.
std::string url(std::string_view version, std::string_view os, std::string_view summary,
                std::size_t maxLength = maxURLLength);
std::string url(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks,
                std::size_t maxLength = maxURLLength);

}  // namespace Kestrel::BugReport
