#include "KestrelCore/BugReport/BugReport.hpp"

#include <unicode/regex.h>

#include <algorithm>
#include <array>
#include <optional>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/FoldedSearch.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::BugReport {

namespace {

constexpr std::size_t safeLabelLimit = 60;
constexpr std::size_t shortestPrivateString = 3;
constexpr std::string_view ellipsis = "…";
constexpr std::string_view unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// The scrub patterns, in the order they are applied.
enum PersonalPattern : std::size_t { email, ipv4, ipv6, homePath, drivePath, productIdentifier };

const CompiledPatterns& personalPatterns() {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 6>{
      R"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})",
      R"(\b\d{1,3}(?:\.\d{1,3}){3}\b(?!\.\d))",
      R"((?i)\b(?:[0-9a-f]{0,4}:){2,7}[0-9a-f]{0,4}\b)",
      R"re((?:~|/Users|/home|/var|/private|/Volumes|/tmp)(?:/[^\s,;)\]]*)?)re",
      R"(\b[A-Za-z]:\\[^\s]*)",
      R"(\bQUIBO-[A-Za-z0-9\-]{6,}\b)",
  });
  return set;
}

// Signs one of which every match of the pattern holds.
std::string_view signsOf(PersonalPattern pattern) {
  switch (pattern) {
    case email: return "@";
    case ipv4: return ".";
    case ipv6: return ":";
    case homePath: return "~/";
    case drivePath: return "\\";
    case productIdentifier: return "-";
  }
  return {};
}

// A text rebuilt with some of its byte ranges, left to right, replaced by
// "…"; the text is left alone when none is.
class Splice {
 public:
  explicit Splice(std::string_view text) : text_(text) {}

  void replace(std::size_t begin, std::size_t end) {
    out_.append(text_.substr(copied_, begin - copied_));
    out_.append(ellipsis);
    copied_ = end;
    replaced_ = true;
  }
  // Where the next replacement may begin.
  std::size_t copied() const { return copied_; }
  // When the engine gives up on a text (its backtracking stack is bounded,
  // and a run of a few hundred thousand characters fills it), what it has
  // not read may hold anything: it all goes.
  void replaceRestIfGaveUp(const UTF8PatternSearch& search) {
    if (search.gaveUp()) replace(copied_, text_.size());
  }
  void finish(std::string& text) {
    if (!replaced_) return;
    out_.append(text_.substr(copied_));
    text = std::move(out_);
  }

 private:
  std::string_view text_;
  std::string out_;
  std::size_t copied_ = 0;
  bool replaced_ = false;
};

constexpr bool isDigitOrColon(char c) { return (c >= '0' && c <= '9') || c == ':'; }

// Digits of a clock field, when they are `digits` long (or 1 to `digits`
// when `shorter`) and at most `largest`.
bool isClockField(std::string_view field, std::size_t digits, bool shorter, int largest) {
  if (field.empty() || field.size() > digits || (!shorter && field.size() < digits)) return false;
  int value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value <= largest;
}

// "h:mm" or "h:mm:ss": hours of one or two digits up to 23, minutes below
// 60, seconds up to 60 (a leap second).
bool isClockTime(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos || !isClockField(text.substr(0, first), 2, true, 23)) return false;
  const std::string_view rest = text.substr(first + 1);
  const std::size_t second = rest.find(':');
  if (second == std::string_view::npos) return isClockField(rest, 2, false, 59);
  return isClockField(rest.substr(0, second), 2, false, 59) && isClockField(rest.substr(second + 1), 2, false, 60);
}

// A match of the address pattern that is no address: a clock time, or the
// "::" of a name such as Type::member or std::string.
//
// A time is the run of digits and ":" that holds the match, less one ":"
// at either end ("09:00:55: done", "at:09:00:55"), so that a time the
// pattern reads only in part ("T09:00:55Z", where "T09" is one word) is
// seen whole. No IPv6 address (eight groups, or fewer around a "::") and no
// hardware address (six groups) reads as a time: the run takes in every
// digit and ":" around the match, so the address's other groups, or the
// letters among them, spoil it. The run is read no further than a time
// reaches, so each match costs a few bytes.
//
// The pattern begins and ends at a word boundary, so a match that begins
// with "::" follows a word, and one that ends with "::" is followed by one.
// With no other ":" in it, the match is that "::" and at most one group:
// it joins two names. An address the pattern takes begins with its own
// first group and ends with its last; one glued to a word by "::" has more
// than one group beside the "::" and still goes.
bool isTimeOrScopedName(std::string_view text, std::size_t begin, std::size_t end) {
  const std::string_view match = text.substr(begin, end - begin);
  if (match.starts_with("::") && match.find(':', 2) == std::string_view::npos) return true;
  if (match.ends_with("::") && match.find(':') == match.size() - 2) return true;
  constexpr std::size_t longestRun = 10;  // ":hh:mm:ss:"
  if (match.size() > longestRun || !std::all_of(match.begin(), match.end(), isDigitOrColon)) return false;
  std::size_t from = begin;
  std::size_t to = end;
  while (from > 0 && isDigitOrColon(text[from - 1]) && to - from < longestRun) --from;
  while (to < text.size() && isDigitOrColon(text[to]) && to - from < longestRun) ++to;
  if ((from > 0 && isDigitOrColon(text[from - 1])) || (to < text.size() && isDigitOrColon(text[to]))) return false;
  std::string_view run = text.substr(from, to - from);
  if (run.starts_with(':')) run.remove_prefix(1);
  if (run.ends_with(':')) run.remove_suffix(1);
  return isClockTime(run);
}

// Every match, left to right, but those `leave` keeps; a path from a known
// root also takes the words after it that continue it through the spaces
// in its folder and file names.
void replaceMatches(std::string& text, icu::RegexMatcher& matcher, bool paths,
                    bool (*leave)(std::string_view, std::size_t, std::size_t)) {
  Splice splice(text);
  {
    UTF8PatternSearch search(matcher, text);
    while (search.next()) {
      if (search.begin() < splice.copied()) continue;  // inside a path already taken
      if (leave != nullptr && leave(text, search.begin(), search.end())) continue;
      std::size_t end = search.end();
      if (paths && PrivacyScrubber::startsAtKnownRoot(std::string_view(text).substr(search.begin()))) {
        end = PrivacyScrubber::pathReach(text, end);
      }
      splice.replace(search.begin(), end);
    }
    splice.replaceRestIfGaveUp(search);
  }
  splice.finish(text);
}

constexpr bool isLocalPartByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("._%+-").find(c) != std::string_view::npos;
}

constexpr bool isDomainByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The e-mail pattern tried from every place of a long run of its
// local-part characters would read the rest of the run from each: time
// quadratic in the run. Every match holds an "@", and its local part is
// the run before the "@" from where the last match ended; starting there
// finds a match if any start does. So the engine is asked once per "@",
// at that start and no further than the domain characters after it.
void replaceEmailAddresses(std::string& text, icu::RegexMatcher& matcher) {
  Splice splice(text);
  {
    UTF8PatternSearch search(matcher, text);
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
      std::size_t begin = at;
      while (begin > splice.copied() && isLocalPartByte(text[begin - 1])) --begin;
      if (begin == at) continue;
      std::size_t end = at + 1;
      while (end < text.size() && isDomainByte(text[end])) ++end;
      if (!search.matchesAt(begin, end)) {
        if (search.gaveUp()) break;
        continue;
      }
      splice.replace(search.begin(), search.end());
      at = search.end() - 1;
    }
    splice.replaceRestIfGaveUp(search);
  }
  splice.finish(text);
}

std::vector<std::string> privateStrings(const DoctorFacts& facts) {
  std::vector<std::string_view> raw;
  for (const auto& device : facts.connectedDevices) raw.push_back(device.name);
  raw.insert(raw.end(), facts.adbDevices.begin(), facts.adbDevices.end());
  raw.insert(raw.end(), facts.adbUnauthorized.begin(), facts.adbUnauthorized.end());
  if (facts.projectRoot) {
    raw.push_back(*facts.projectRoot);
    raw.push_back(PathText::lastComponent(*facts.projectRoot));
  }
  std::vector<std::pair<std::size_t, std::string>> kept;
  for (const auto text : raw) {
    const auto trimmed = UnicodeText::trimmedBlanks(text);
    const auto characters = UnicodeText::graphemeCount(trimmed);
    if (characters >= shortestPrivateString) kept.emplace_back(characters, std::string(trimmed));
  }
  // Longest first, so that a project path goes whole before its folder name.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::string> out;
  out.reserve(kept.size());
  for (auto& [length, text] : kept) out.push_back(std::move(text));
  return out;
}

// Bytes a link may hold as they are, by byte value.
constexpr std::array<bool, 256> unreservedBytes = [] {
  std::array<bool, 256> table{};
  for (const char c : unreserved) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isUnreserved(char c) { return unreservedBytes[static_cast<unsigned char>(c)]; }

std::size_t encodedLength(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) length += isUnreserved(c) ? 1 : 3;
  return length;
}

std::string percentEncoded(std::string_view text) {
  if (!UnicodeText::isValidUTF8(text)) return {};
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(encodedLength(text));
  for (const char c : text) {
    if (isUnreserved(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0xF]);
    }
  }
  return out;
}

std::string_view withoutVersionWord(std::string_view macOS) {
  constexpr std::string_view word = "Version ";
  return macOS.starts_with(word) ? macOS.substr(word.size()) : macOS;
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string_view statusMark(DiagnosticCheck::Status status) {
  switch (status) {
    case DiagnosticCheck::Status::ok: return "✓";
    case DiagnosticCheck::Status::warning: return "!";
    case DiagnosticCheck::Status::failing: return "✗";
    case DiagnosticCheck::Status::skipped: return "–";
  }
  return "–";
}

// The summary shortened until its link fits: whole lines from the end first,
// then characters. Lengths are those of the encoded summary, kept as a
// running count instead of encoding the link again after every cut.
std::string fittedSummary(std::string_view summary, std::size_t room) {
  std::vector<std::string_view> lines;
  std::vector<std::size_t> lineLengths;
  for (std::size_t start = 0;;) {
    const auto end = summary.find('\n', start);
    lines.push_back(summary.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    lineLengths.push_back(encodedLength(lines.back()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::size_t newline = encodedLength("\n");
  const std::size_t tail = newline + encodedLength(ellipsis);
  std::size_t kept = lines.size();
  std::size_t keptLength = 0;
  for (const auto length : lineLengths) keptLength += length;
  keptLength += newline * (kept - 1);
  while (kept > 1 && keptLength + tail > room) {
    --kept;
    keptLength -= lineLengths[kept] + newline;
  }
  std::string cut(summary.substr(0, static_cast<std::size_t>(lines[kept - 1].data() + lines[kept - 1].size() - summary.data())));
  cut += '\n';
  cut += ellipsis;
  std::size_t length = keptLength + tail;
  if (length <= room) return cut;

  // Then two characters off the end and "…" back on, until it fits or only
  // "…" is left: the longest prefix of whole characters that fits beside
  // "…". That prefix never has more bytes than its encoded length, so only
  // the first `room` bytes and a little more need dividing into characters;
  // the last character of that window may be cut short and is not counted.
  cut.resize(cut.size() - ellipsis.size());
  const std::size_t window = std::min(cut.size(), room + 8);
  auto clusters = UnicodeText::graphemeClusters(std::string_view(cut).substr(0, window));
  if (window < cut.size() && !clusters.empty()) clusters.pop_back();
  std::size_t keptBytes = 0;
  length = encodedLength(ellipsis);
  for (const auto character : clusters) {
    length += encodedLength(character);
    if (length > room) break;
    keptBytes = static_cast<std::size_t>(character.data() + character.size() - cut.data());
  }
  cut.resize(keptBytes);
  cut += ellipsis;
  return cut;
}

}  // namespace

const std::string& chooserURL() {
  static const std::string chooser(ProductAddresses::issueTrackerChooser);
  return chooser;
}

std::string safeLabel(std::string_view text) {
  const auto trimmed = UnicodeText::trimmedBlanks(text);
  const bool safe = !trimmed.empty() && trimmed.size() <= safeLabelLimit &&
                    std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
                      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             std::string_view(" .-+()").find(c) != std::string_view::npos;
                    });
  return safe ? std::string(trimmed) : "unknown";
}

std::string publicCheckText(const DiagnosticCheck& check) {
  const bool ok = check.status == DiagnosticCheck::Status::ok;
  if (check.id.starts_with("device-") && check.id != "device-server") {
    return ok ? "A phone is connected" : "A phone's helper is out of date";
  }
  if (check.id.starts_with("adb-auth-")) return "An Android phone is waiting for USB debugging approval";
  if (check.id == "exact") return ok ? "QUIBO is in your project" : "QUIBO isn't in your project yet";
  if (check.id == "rn") return "React Native helper not installed in your project";
  auto title = check.title;
  std::replace(title.begin(), title.end(), '\n', ' ');
  return title;
}

const std::map<std::string, std::string, std::less<>>& platformNames() {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"ios", "iOS"}, {"react-native", "React Native"}, {"android", "Android"}, {"flutter", "Flutter"}};
  return names;
}

std::pair<std::string, std::string> publicVersions(const DoctorFacts& facts) {
  return {safeLabel(facts.appVersion), safeLabel(withoutVersionWord(facts.macOS))};
}

std::string publicSummary(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks) {
  const auto [app, os] = publicVersions(facts);
  std::vector<std::string> lines;
  lines.push_back("QUIBO " + app + " · macOS " + os);
  for (const auto& check : checks) lines.push_back(std::string(statusMark(check.status)) + " " + publicCheckText(check));
  lines.emplace_back();
  const auto phones = facts.connectedDevices.size();
  lines.push_back(phones > 0 ? counted(phones, "phone", "phones") + " connected" : "No phones connected");
  if (!facts.adbDevices.empty()) {
    lines.push_back(std::to_string(facts.adbDevices.size()) + " Android " +
                    (facts.adbDevices.size() == 1 ? "device" : "devices") + " over adb");
  }
  std::vector<std::string_view> agents;
  for (const auto& raw : facts.agentsConfigured) {
    if (const auto agent = fromRawValue<AgentClient>(raw)) agents.push_back(displayName(*agent));
  }
  if (agents.empty()) {
    lines.push_back("No agents configured");
  } else {
    std::string line = counted(agents.size(), "agent", "agents") + " configured (";
    for (std::size_t i = 0; i < agents.size(); ++i) line += (i ? ", " : "") + std::string(agents[i]);
    lines.push_back(line + ")");
  }
  std::string helpers;
  for (const auto& device : facts.connectedDevices) {
    const auto name = platformNames().find(device.kind);
    if (name == platformNames().end()) continue;
    helpers += (helpers.empty() ? "Helpers: " : ", ") + name->second + " " + safeLabel(device.sdkVersion);
  }
  if (!helpers.empty()) lines.push_back(helpers);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return scrubbed(text, facts);
}

std::string scrubbed(std::string_view text, const DoctorFacts& facts) {
  std::string current = UnicodeText::scrubbedUTF8(text);
  // Each name folded once, and the text read once for it.
  for (const auto& secret : privateStrings(facts)) {
    const FoldedNeedle needle(secret, FoldedNeedle::Marks::kept);
    Splice splice(current);
    needle.forEachOccurrence(current, [&](std::size_t begin, std::size_t end) {
      splice.replace(begin, end);
      return true;
    });
    splice.finish(current);
  }
  thread_local CompiledPatterns::Matchers matchers(personalPatterns());
  replaceEmailAddresses(current, matchers[email]);
  for (std::size_t i = email + 1; i < personalPatterns().size(); ++i) {
    // A text without the sign every match holds is not searched at all.
    if (current.find_first_of(signsOf(static_cast<PersonalPattern>(i))) == std::string::npos) continue;
    replaceMatches(current, matchers[i], i == homePath || i == drivePath, i == ipv6 ? isTimeOrScopedName : nullptr);
  }
  return current;
}

std::string issueURL(std::string_view summary, std::string_view version, std::string_view os) {
  std::string link(newIssueBase);
  link += "?template=bug.yml&version=";
  link += percentEncoded(version);
  link += "&os=";
  link += percentEncoded(os);
  link += "&summary=";
  link += percentEncoded(summary);
  return link;
}

std::string url(std::string_view version, std::string_view os, std::string_view summary, std::size_t maxLength) {
  // A summary that cannot be encoded stands empty in the link, however it is cut.
  if (!UnicodeText::isValidUTF8(summary)) summary = {};
  const std::size_t fixed = issueURL({}, version, os).size();
  const std::size_t room = maxLength > fixed ? maxLength - fixed : 0;
  std::string link =
      encodedLength(summary) <= room ? issueURL(summary, version, os) : issueURL(fittedSummary(summary, room), version, os);
  const auto parsed = URLComponents::parse(link);
  if (!parsed || !parsed->scheme || !parsed->host || parsed->host->empty()) return chooserURL();
  return link;
}

std::string url(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks, std::size_t maxLength) {
  const auto [app, os] = publicVersions(facts);
  return url(app, "macOS " + os, publicSummary(facts, checks), maxLength);
}

}  // namespace Kestrel::BugReport
