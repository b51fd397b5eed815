/*
 * Checks BugReport, which turns Doctor facts and checks into a public summary, scrubs private
 * names, paths, addresses and ids out of free text, and packs the summary into a new-issue link
 * whose length is bounded. The tests move from the parts (safe labels, check texts, scrubbing) to
 * the whole summary and the URL. They share one set of facts whose phone name and project must not
 * appear in the output. Scrubbing is also timed on long repeating inputs against
 * TestSupport::longInputBound.
 */
#include <gtest/gtest.h>

#include <string>

#include "KestrelCore/BugReport/BugReport.hpp"
#include "KestrelCore/Doctor/Doctor.hpp"
#include "KestrelCore/Doctor/DoctorAudit.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::BugReportTests {
namespace {

// Healthy facts with one named phone and fixed version strings, so the summary header and counts
// can be compared exactly.
DoctorFacts onePhoneFacts() {
  auto facts = DoctorAudit::healthyFacts();
  facts.appVersion = "1.4.2 (381)";
  facts.macOS = "Version 14.5 (Build 23F79)";
  facts.connectedDevices = {{"Test Phone", "ios", "0.1.7", 3}};
  facts.expectedSDKVersion = "0.1.7";
  // Of the two configured agents, only the one shown in the summary's count is named there;
  // "somethingElse" is not counted.
  facts.agentsConfigured = {"somethingElse", "codex"};
  facts.agentsDetected = {"codex"};
  return facts;
}

// Returns the decoded "summary" query value of the link, or an empty string when it is missing.
std::string decodedSummary(const std::string& link) {
  const auto parsed = URLComponents::parse(link);
  EXPECT_TRUE(parsed);
  for (const auto& item : parsed->queryItems()) {
    if (item.name == "summary") return item.value.value_or("");
  }
  return {};
}

TEST(BugReport, SafeLabels) {
  // Spaces, tabs and a trailing no-break space are trimmed, but a trailing CR/LF is not and makes
  // the label "unknown". Non-ASCII letters, slashes and empty text also give "unknown".
  const std::pair<const char*, const char*> cases[] = {
      {"1.4.2 (381)", "1.4.2 (381)"}, {" \t14.5 ", "14.5"},  {"1.4.2-beta+é", "unknown"}, {"", "unknown"},
      {"1.2\r\n", "unknown"},         {"a/b", "unknown"},     {"1.0\u00A0", "1.0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(BugReport::safeLabel(text), expected) << text;
  // 60 characters is the longest label kept; 61 becomes "unknown".
  EXPECT_EQ(BugReport::safeLabel(std::string(60, '1')), std::string(60, '1'));
  EXPECT_EQ(BugReport::safeLabel(std::string(61, '1')), "unknown");
  // The leading "Version " is dropped from the macOS string.
  EXPECT_EQ(BugReport::publicVersions(onePhoneFacts()), (std::pair<std::string, std::string>("1.4.2 (381)", "14.5 (Build 23F79)")));
}

TEST(BugReport, TheSummaryOfOnePhoneNamesNothingPrivate) {
  const auto facts = onePhoneFacts();
  const auto checks = Doctor::run(facts);
  // The header, one line per check, a blank line, then counts and helper versions. No device or
  // project name appears anywhere.
  const auto summary = BugReport::publicSummary(facts, checks);
  EXPECT_EQ(summary,
            "QUIBO 1.4.2 (381) · macOS 14.5 (Build 23F79)\n"
            "✓ Ready for your phone\n"
            "✓ A phone is connected\n"
            "✓ Agents connected\n"
            "✓ Auto-paste allowed\n"
            "✓ Quick mode can see your screen\n"
            "✓ Project indexed\n"
            "✓ QUIBO is in your project\n"
            "\n"
            "1 phone connected\n"
            "1 agent configured (Codex)\n"
            "Helpers: iOS 0.1.7");
  EXPECT_EQ(summary.find("Test Phone"), std::string::npos);
  EXPECT_EQ(summary.find("SampleApp"), std::string::npos);
}

// Phone checks (the "device-" ids) map to fixed texts by status, but "device-server" keeps the
// check's own text with the line break turned into a space.
TEST(BugReport, PublicCheckTexts) {
  using S = DiagnosticCheck::Status;
  const std::tuple<const char*, S, const char*> cases[] = {
      {"device-Anna's iPhone", S::ok, "A phone is connected"},
      {"device-Anna's iPhone", S::warning, "A phone's helper is out of date"},
      {"device-server", S::ok, "Line one line two"},
      {"adb-auth-R5CT", S::failing, "An Android phone is waiting for USB debugging approval"},
      {"exact", S::ok, "QUIBO is in your project"},
      {"exact", S::skipped, "QUIBO isn't in your project yet"},
      {"rn", S::ok, "React Native helper not installed in your project"},
  };
  for (const auto& [id, status, expected] : cases) {
    EXPECT_EQ(BugReport::publicCheckText(DiagnosticCheck{id, "Line one\nline two", status, "", {}, {}}), expected) << id;
  }
}

// Longer names are replaced before shorter ones, so the whole project path goes as one "…" and its
// last part also goes wherever it appears alone, whatever its case. Device names are trimmed and
// matched case-insensitively, yet the two-letter name stays. In "1.2.3.4.5" only the part after
// the first "1." goes. The dash-joined id goes only when its tail is long enough: a two-character
// tail stays.
TEST(BugReport, ScrubbingNamesLongestFirstThenPatterns) {
  DoctorFacts facts;
  facts.projectRoot = "/srv/Work/MyApp";
  facts.connectedDevices = {{"Jo", "ios", "1", 0}, {" Annas Phone ", "ios", "1", 0}};
  facts.adbDevices = {"R5CT10ABC"};
  const std::pair<const char*, const char*> cases[] = {
      {"Index of /srv/Work/MyApp failed; myapp is fine", "Index of … failed; … is fine"},
      {"annas phone and Jo", "… and Jo"},
      {"serial r5ct10abc", "serial …"},
      {"mail jo@example.com", "mail …"},
      {"at 192.168.1.20 and 1.2.3.4.5", "at … and 1.…"},
      {"v6 fe80::1 here", "v6 … here"},
      {"path ~/Library/Logs, then", "path …, then"},
      {"C:\\Users\\jo\\app.exe done", "… done"},
      {"id QUIBO-ABC123 and QUIBO-AB", "id … and QUIBO-AB"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(BugReport::scrubbed(text, facts), expected) << text;
}

// A path runs on through spaces inside its components but stops at a line break.
TEST(BugReport, PathsGoOnThroughTheSpacesInTheirNames) {
  const DoctorFacts facts;
  const std::pair<const char*, const char*> cases[] = {
      {"Index of /Users/sam/Library/Application Support/Acme Corp/key.pem failed", "Index of … failed"},
      {"Read ~/My Projects/Shop App/ios failed, retrying", "Read … failed, retrying"},
      {"Log C:\\Users\\Sam Smith\\AppData\\Acme\\out.log is full", "Log … is full"},
      {"At /Users/sam/a\nSupport/b", "At …\nSupport/b"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(BugReport::scrubbed(text, facts), expected) << text;
}

// The address pattern reads clock times and names joined by "::" as groups
// of hexadecimal digits; they stay, and every address still goes.
TEST(BugReport, ClockTimesAndScopedNamesAreNoAddresses) {
  // "25:61:00" is no valid time and "dead::beef" has hex on both sides of "::", so both are read
  // as addresses. Six pairs of hex digits go as a hardware address even when they start like a
  // time. A word ending in a colon loses that colon along with the address.
  const DoctorFacts facts;
  const std::pair<const char*, const char*> cases[] = {
      // clock times, with fractions, in ISO dates, before a colon
      {"at 09:00:55 the helper stopped", "at 09:00:55 the helper stopped"},
      {"retry at 12:30:00.250, then", "retry at 12:30:00.250, then"},
      {"2024-01-15T09:00:55Z relay up", "2024-01-15T09:00:55Z relay up"},
      {"2024-01-15T23:59:60.5+01:00 leap", "2024-01-15T23:59:60.5+01:00 leap"},
      {"[7:05:09] 09:00:55: done at:10:15:00", "[7:05:09] 09:00:55: done at:10:15:00"},
      {"from 9:05:00am to 17:30", "from 9:05:00am to 17:30"},
      // names joined by "::"
      {"Foo::bar failed", "Foo::bar failed"},
      {"std::string and std::io::Error", "std::string and std::io::Error"},
      {"Node::add, Cafe::Order", "Node::add, Cafe::Order"},
      // addresses, as before
      {"v6 fe80::1 here", "v6 … here"},
      {"addr 2001:db8::8a2e:370:7334 up", "addr … up"},
      {"peer 2001:0db8:0000:0000:0000:ff00:0042:8329.", "peer …."},
      {"peer 10:20:30:40:50:60:70:80 up", "peer … up"},
      {"inet6 addr:fe80::1%en0", "inet6 addr…%en0"},
      {"mac a4:83:e7:12:34:56 seen", "mac … seen"},
      {"mac 12:30:00:45:16:17 seen", "mac … seen"},
      {"hwaddr:12:30:00:ab:cd:ef", "hwaddr…"},
      {"Port::a4:83:e7:12:34:56", "Port…"},
      // shapes that are neither a time nor a name joined to a word
      {"at 25:61:00 and dead::beef", "at … and …"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(BugReport::scrubbed(text, facts), expected) << text;
}

// The worst run of each pattern's characters (and of a name that almost
// matches) is read in one pass: an engine that tried every start and read
// the run from each would take minutes. What the runs hide goes.
TEST(BugReport, LongRunsAreScrubbedInLinearTime) {
  using TestSupport::longRun;
  DoctorFacts facts;
  // A device name of 2000 "a"s then "b" almost matches every run of "a", which tests the name
  // search as well as the patterns.
  facts.connectedDevices = {{std::string(2000, 'a') + "b", "ios", "1", 0}};
  // Each pair is a long run and a piece that must not survive the scrubbing. An empty piece means
  // only the time is checked.
  const std::pair<std::string, std::string> worst[] = {
      {longRun("a"), ""},
      {longRun("a@", "", "b.io"), "@b.io"},
      {longRun("a@a."), ""},
      {longRun("1."), ""},
      {longRun("1:"), "1:1:1:1"},
      {longRun("12:30:00:"), "12:30:00:12"},
      {longRun("x:09:00:55"), ""},
      {longRun("a::b:"), ""},
      {longRun("a:"), ""},
      {longRun("/Users/a"), "/Users"},
      {longRun("~"), "~"},
      {longRun("C:\\a "), "C:"},
      {longRun("-", "QUIBO-", "a"), "QUIBO"},
      {longRun(" Folder", "/Users/a", " Files/key.pem"), "key.pem"},
      {longRun("a", "", std::string(2000, 'a') + "b"), "b"},
  };
  for (const auto& [text, gone] : worst) {
    std::string scrubbed;
    EXPECT_LT(TestSupport::timeTaken([&] { scrubbed = BugReport::scrubbed(text, facts); }), TestSupport::longInputBound)
        << text.substr(0, 40);
    if (!gone.empty()) {
      EXPECT_EQ(scrubbed.find(gone), std::string::npos) << text.substr(0, 40);
    }
  }
  // A long local part followed by a domain is one address, so the whole text becomes a single "…".
  EXPECT_EQ(BugReport::scrubbed(longRun("a") + "@x.io", facts), "…");
  // A run longer than the engine can follow (its backtracking stack is
  // bounded) goes, with all the search had still to read.
  EXPECT_EQ(BugReport::scrubbed("id QUIBO-" + std::string(2'000'000, 'a') + " of jo@x.io", facts), "…");
}

TEST(BugReport, IssueLinkEncodesEveryByteOutsideTheUnreservedSet) {
  // Every byte outside the unreserved set is percent-encoded, including the space, the parentheses
  // and each byte of a multi-byte character.
  EXPECT_EQ(BugReport::issueURL("a b·…\n", "1.0 (2)", "macOS 14"),
            std::string(BugReport::newIssueBase) +
                "?template=bug.yml&version=1.0%20%282%29&os=macOS%2014&summary=a%20b%C2%B7%E2%80%A6%0A");
  // Invalid UTF-8 gives an empty summary rather than encoded bytes.
  EXPECT_TRUE(BugReport::issueURL("\xFF", "1", "2").ends_with("&summary="));
  const auto facts = onePhoneFacts();
  const auto link = BugReport::url(facts, Doctor::run(facts));
  // The summary survives the encoding round trip unchanged.
  EXPECT_EQ(decodedSummary(link), BugReport::publicSummary(facts, Doctor::run(facts)));
  EXPECT_NE(link.find("&os=macOS%2014.5%20%28Build%2023F79%29&"), std::string::npos);
}

TEST(BugReport, FittingDropsLinesThenCharacters) {
  std::string summary;
  for (int i = 0; i < 100; ++i) summary += (i ? "\n" : "") + std::string("line ") + std::to_string(i) + " " + std::string(40, 'x');
  // The length of a link with an empty summary, so the budget given below leaves 1200 bytes for
  // the summary.
  const auto fixed = BugReport::issueURL("", "1.0", "macOS 14").size();
  const auto fitted = BugReport::url("1.0", "macOS 14", summary, fixed + 1200);
  // Whole lines are dropped first and "\n…" is added, so the kept text ends in a line's "x".
  EXPECT_LE(fitted.size(), fixed + 1200);
  const auto kept = decodedSummary(fitted);
  EXPECT_TRUE(kept.ends_with("x\n…")) << kept;
  // The last 4 bytes are the newline and the 3-byte "…"; everything before them is a prefix of the
  // original.
  EXPECT_TRUE(summary.starts_with(kept.substr(0, kept.size() - 4)));
  // One line more would not have fitted.
  const auto lines = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), '\n'));
  // kept.size() - 3 is the kept text's final newline, so this adds back exactly one more line. The
  // resulting link must exceed the budget, proving the fit is as long as it can be.
  const auto longer = summary.substr(0, summary.find('\n', kept.size() - 3)) + "\n…";
  EXPECT_GT(BugReport::issueURL(longer, "1.0", "macOS 14").size(), fixed + 1200) << lines;

  const std::string oneLine(100000, 'y');
  const auto cut = decodedSummary(BugReport::url("1.0", "macOS 14", oneLine, 6000));
  // With only one line there is nothing to drop, so characters are cut and the link fills the 6000
  // bytes exactly.
  EXPECT_EQ(BugReport::url("1.0", "macOS 14", oneLine, 6000).size(), 6000u);
  EXPECT_TRUE(cut.ends_with("y…"));

  const auto accents = decodedSummary(BugReport::url("1.0", "macOS 14", std::string(3000, 'e') + "\u0301\u0301", fixed + 100));
  // Cutting never leaves a partial UTF-8 sequence.
  EXPECT_TRUE(UnicodeText::isValidUTF8(accents));
  EXPECT_TRUE(accents.ends_with("e…"));

  const auto tiny = BugReport::url("1.0", "macOS 14", summary, 10);
  // A budget too small for any text leaves only "…".
  EXPECT_EQ(decodedSummary(tiny), "…");
  // A summary that already fits is left untouched.
  EXPECT_EQ(BugReport::url("1.0", "macOS 14", "short", BugReport::maxURLLength), BugReport::issueURL("short", "1.0", "macOS 14"));
}

}  // namespace
}  // namespace Kestrel::BugReportTests
