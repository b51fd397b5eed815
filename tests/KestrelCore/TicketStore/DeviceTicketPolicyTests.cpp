/*
 * Unit tests pin down how DeviceTicketPolicy turns an incoming ticket into a stored one. clean()
 * drops a fixed set of control and invisible characters and maps tab, carriage return and line
 * feed by the multiline flag. It also replaces malformed UTF-8 and cuts text to a count of
 * user-perceived characters plus an ellipsis. newID() stamps UTC seconds and four alphabet
 * characters, and sanitize() keeps or replaces the ID, clears enrichment, clamps each checked text
 * field and list, and leaves the rest equal. ticketOverEveryLimit builds one ticket a step past
 * each limit, so a single sanitize call is checked against every policy constant.
 */
#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::DeviceTicketPolicyTests {
namespace {

// Encodes one code point as UTF-8, so the tables below can list characters by number and wrap them
// in plain letters.
std::string utf8(char32_t c) {
  std::string out;
  UnicodeText::appendUTF8(out, c);
  return out;
}

// Each string is several scalars that read as one character, so the clamp must count whole
// clusters rather than scalars. The family holds U+200D joiners, which the kept list shows clean()
// leaves in place.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::string france = "\U0001F1EB\U0001F1F7";
const std::string thumbsUp = "\U0001F44D\U0001F3FD";

TEST(DeviceTicketPolicyClean, DropsExactlyTheListedCharacters) {
  // Each dropped code point, placed between "a" and "b", must vanish and leave exactly "ab".
  // Multiline is true here, so dropping does not depend on the flag.
  const std::vector<char32_t> dropped = {0x00,   0x01,   0x08,   0x0B,   0x0C,   0x0D,   0x1F,   0x7F,   0x85,
                                         0x9F,   0x200B, 0x202A, 0x202C, 0x202E, 0x2066, 0x2069, 0xFEFF};
  // Several kept entries sit right next to dropped ones, such as 0x20 after 0x1F, 0x7E before
  // 0x7F, 0x200A before 0x200B, 0x2065 before 0x2066 and 0xFEFE before 0xFEFF. This catches ranges
  // that are off by one.
  const std::vector<char32_t> kept = {0x20,   0x7E,   0xA0,   0xAD,   0x200A, 0x200C, 0x200D, 0x200E, 0x200F,
                                      0x2028, 0x2029, 0x202F, 0x2065, 0x206A, 0xFEFE, 0xFFFD, 0x1F600};
  for (const char32_t c : dropped) {
    // On failure the hex code point is printed, so the offending entry can be identified.
    EXPECT_EQ(DeviceTicketPolicy::clean("a" + utf8(c) + "b", 10, true), "ab") << std::hex << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : kept) {
    const std::string text = "a" + utf8(c) + "b";
    // Multiline is false here, so the check also shows that no kept character is turned into a
    // space.
    EXPECT_EQ(DeviceTicketPolicy::clean(text, 10, false), text) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(DeviceTicketPolicyClean, TabAndLineFeedDependOnMultiline) {
  struct Case {
    std::string text;
    bool multiline;
    std::string cleaned;
  };
  // Carriage return is always removed, while tab and line feed become a space in single-line text
  // and stay in multiline text. So "\r\n" yields one space or one line feed.
  const std::vector<Case> cases = {
      {"one\ttwo\rthree\nfour", false, "one twothree four"},
      {"one\ttwo\rthree\nfour", true, "one\ttwothree\nfour"},
      {"\r\n\r\n", false, "  "},
      {"\r\n\r\n", true, "\n\n"},
      // No trimming and no folding of runs.
      {"  a \t\t b  ", false, "  a    b  "},
      {"", false, ""},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    // The limit of 100 is above every case's length, so only the mapping is tested, never the
    // clamp.
    EXPECT_EQ(DeviceTicketPolicy::clean(c.text, 100, c.multiline), c.cleaned) << testing::PrintToString(c.text);
  }
}

TEST(DeviceTicketPolicyClean, ClampsToUserPerceivedCharactersPlusAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string cleaned;
  };
  // A cut result keeps max characters and appends U+2026, for example "abcdef" at 3 gives "abc…".
  // Text already within the limit, including empty text at 0, gets no ellipsis, while any kept
  // character at max 0 leaves only the ellipsis.
  const std::vector<Case> cases = {
      {"abcdef", 3, "abc\u2026"},
      {"abcdef", 6, "abcdef"},
      {"abcdef", 5, "abcde\u2026"},
      {"abcdef", 0, "\u2026"},
      {"", 0, ""},
      {"x", 0, "\u2026"},
      // Several scalars, one character each; the joiners stay.
      {france + thumbsUp + family + "z", 3, france + thumbsUp + family + "\u2026"},
      {france + thumbsUp + family, 3, france + thumbsUp + family},
      {family + family, 1, family + "\u2026"},
      {"e\u0301e\u0301", 1, "e\u0301\u2026"},
      // Counted after the drops: the space takes the place of the line feed,
      // and a dropped zero-width space no longer stands between the letter
      // and its accent.
      {"a\r\nbc", 2, "a \u2026"},
      {"e\u200B\u0301!", 2, "e\u0301!"},
      // Removed characters never count.
      {"\u200B\u200B\u200Bab", 2, "ab"},
      // Plain ASCII at the limit: only a kept character past it calls for
      // the ellipsis, a dropped control does not.
      {"abc\x01", 3, "abc"},
      {"abc\x01\x7F" "d", 3, "abc\u2026"},
      {"ab\tc", 2, "ab\u2026"},
      {"ab\t", 3, "ab "},
      {"ab\r", 2, "ab"},
      // No room for a partial character even when the limit is huge.
      {"abc", static_cast<std::size_t>(-1), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " max " + std::to_string(c.max));
    // Multiline is false, so a line feed counts as a space character. Tracing "a\r\nbc" at 2: the
    // carriage return goes, the line feed becomes a space, giving "a", " ", then the ellipsis.
    const std::string cleaned = DeviceTicketPolicy::clean(c.text, c.max, false);
    EXPECT_EQ(cleaned, c.cleaned);
    // An ellipsis that clean() added, rather than one copied from the input, must follow exactly
    // max kept characters. For example, "abcdef" at 5 gives six graphemes in all.
    if (cleaned.ends_with("\u2026") && !c.text.ends_with("\u2026")) {
      EXPECT_EQ(UnicodeText::graphemeCount(cleaned), c.max + 1);
    }
  }
}

TEST(DeviceTicketPolicyClean, RemovesHiddenControlsWhereverTheyStand) {
  // Byte order marks, zero-width space and the embedding and isolate controls are removed at the
  // start, middle and end alike, leaving only the visible name.
  const std::string text = "\uFEFF\u202Eevil\u200B.exe\u2066\u202A txt\u2069\u202C\uFEFF";
  EXPECT_EQ(DeviceTicketPolicy::clean(text, 100, false), "evil.exe txt");
  // The length of 9 keeps the embedded NUL in the string. The NUL and the 0x1B byte are dropped,
  // but the printable "[31m" after 0x1B stays.
  EXPECT_EQ(DeviceTicketPolicy::clean(std::string("a\0b\x1B[31mc", 9), 100, false), "ab[31mc");
}

TEST(DeviceTicketPolicyClean, NeverPassesInvalidUTF8On) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string cleaned;
  };
  // Each stray byte becomes U+FFFD, and a truncated sequence becomes a single U+FFFD. The three
  // bytes of an encoded surrogate give three U+FFFD. In the last case, replacement characters
  // count toward the limit: two fit at max 2 and the third is cut.
  const std::vector<Case> cases = {
      {"a\xFF" "b", 10, "a\uFFFD" "b"},
      {"\xC3", 10, "\uFFFD"},
      {"\xE2\x80", 10, "\uFFFD"},                 // a cut-off ellipsis
      {"\xE2\x80\x8B", 10, ""},                   // a whole zero-width space
      {"\xED\xA0\x80x", 10, "\uFFFD\uFFFD\uFFFDx"},  // an encoded surrogate
      {"\xC0\xAF\xF8", 10, "\uFFFD\uFFFD\uFFFD"},
      {"\xFF\xFF\xFF", 2, "\uFFFD\uFFFD\u2026"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // Multiline is true, so only the UTF-8 handling and the clamp are being tested, not the
    // mapping of tab or line feed.
    const std::string cleaned = DeviceTicketPolicy::clean(c.text, c.max, true);
    EXPECT_EQ(cleaned, c.cleaned);
    // Whatever the input bytes, the output must decode cleanly.
    EXPECT_TRUE(UnicodeText::isValidUTF8(cleaned));
  }
}

TEST(DeviceTicketPolicyNewID, StampsUTCSecondsAndFourAlphabetCharacters) {
  // The .999 fraction must not round up, so the stamp reads 030405 and the seconds are truncated.
  const std::optional<Date> now = Date::parseISO8601("2025-01-02T03:04:05.999Z");
  ASSERT_TRUE(now.has_value());
  // Twenty calls are made, so each of their suffixes is checked against the alphabet, not just
  // one.
  for (int i = 0; i < 20; ++i) {
    const std::string id = DeviceTicketPolicy::newID(*now);
    // Twenty characters: eight for the date, a hyphen, six for the time, a hyphen and four for the
    // suffix.
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.substr(0, 16), "20250102-030405-");
    for (const char c : id.substr(16)) EXPECT_NE(Ticket::idAlphabet.find(c), std::string_view::npos) << id;
  }
}

// Checks that an ID has the generated shape with the given stamp prefix and that the policy also
// accepts it. An empty stamp accepts any prefix, which is used where the clock is not fixed.
bool isNewIDForm(const std::string& id, std::string_view stamp) {
  if (id.size() != 20 || !id.starts_with(stamp)) return false;
  for (const char c : id.substr(16)) {
    if (Ticket::idAlphabet.find(c) == std::string_view::npos) return false;
  }
  return DeviceTicketPolicy::isValidID(id);
}

TEST(DeviceTicketPolicySanitize, KeepsUsableIDsAndReplacesTheRest) {
  const Date now = *Date::parseISO8601("2025-01-02T03:04:05Z");
  // All 64 allowed characters make up a 64-character ID, which is kept, while 65 letters are
  // refused. Together these pin both the character set and the maximum length.
  const std::string allowed64 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  ASSERT_EQ(allowed64.size(), 64u);
  struct Case {
    std::string id;
    bool kept;
  };
  // The rules shown by these cases: IDs are 1 to 64 characters, made only of ASCII letters,
  // digits, "_" and "-". So spaces, dots, either slash, non-ASCII and NUL all cause replacement.
  const std::vector<Case> cases = {
      {allowed64, true},
      {"20250102-030405-AB12", true},
      {"x", true},
      {"", false},
      {std::string(65, 'a'), false},
      {"a b", false},
      {"a.b", false},
      {"..", false},
      {"a/b", false},
      {"a\\b", false},
      {"caf\u00e9", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.id));
    EXPECT_EQ(DeviceTicketPolicy::isValidID(c.id), c.kept);
    // A refused ID is replaced by a new one stamped with the given now, which is why the stamp
    // prefix can be checked.
    const Ticket out = DeviceTicketPolicy::sanitize(TestSupport::sampleTicket(c.id), now);
    if (c.kept) {
      EXPECT_EQ(out.id, c.id);
    } else {
      EXPECT_TRUE(isNewIDForm(out.id, "20250102-030405-")) << out.id;
    }
  }
}

// Text of `limit + 1` characters once cleaned, opening with a hidden
// character and a line feed: cut, it keeps the line feed or a space in its
// place.
std::string overLimit(std::size_t limit) { return "\u200Bx\n" + std::string(limit - 1, 'y'); }

// Expected result of clamping overLimit(limit): the hidden character is dropped, then come "x", a
// line feed or a space, limit - 2 "y"s and the ellipsis. For example, limit 16 gives x, separator,
// 14 y and "…", which is 16 characters plus one. The limit must be at least 2.
std::string cutAt(std::size_t limit, bool multiline) {
  return std::string("x") + (multiline ? "\n" : " ") + std::string(limit - 2, 'y') + "\u2026";
}

// One element more than every list takes, each element numbered by its
// index; the element every text is checked on (the first of the lists cut
// at their end, the last of those cut at their start) carries text one
// character over its field's limit.
Ticket ticketOverEveryLimit() {
  namespace P = DeviceTicketPolicy;
  // "../escape" is not a valid ID, so sanitize must replace it.
  Ticket t = TestSupport::sampleTicket("../escape");
  // Enrichment is set with a project root, so the test can see that sanitize removes it.
  t.enrichment = Enrichment{};
  t.enrichment->projectRoot = "/Users/someone/App";
  t.note.text = overLimit(P::maxNoteChars);
  for (std::size_t i = 0; i <= P::maxMarks; ++i) {
    // Marks keep their first elements, so element 0 carries the over-long note. The third argument
    // numbers each mark, and the test reads that number back through frameIndex.
    t.marks.push_back(Mark::make({}, std::nullopt, static_cast<std::int64_t>(i), i == 0 ? overLimit(P::maxMarkNoteChars) : "m"));
  }
  for (std::size_t i = 0; i <= P::maxTargets; ++i) {
    Target target;
    target.rank = static_cast<std::int64_t>(i);
    if (i == 0) {
      target.label = overLimit(P::maxLabelChars);
      target.typeName = overLimit(P::maxTypeNameChars);
      for (std::size_t a = 0; a <= P::maxAncestors; ++a) {
        target.ancestors.push_back(a == 0 ? overLimit(P::maxAncestorChars) : "a" + std::to_string(a));
      }
    }
    t.targets.push_back(std::move(target));
  }
  for (std::size_t i = 0; i <= P::maxConsole; ++i) {
    // Console lines keep their last elements, so the over-long message sits on the final line. The
    // same pattern is used for the timeline and network lists below.
    t.console.push_back(LogLine{static_cast<std::int64_t>(i), LogLine::Level::info, std::nullopt,
                                i == P::maxConsole ? overLimit(P::maxLineChars) : "line"});
  }
  for (std::size_t i = 0; i <= P::maxTimeline; ++i) {
    Event event{static_cast<std::int64_t>(i), Event::Kind::log, "event", std::nullopt};
    if (i == P::maxTimeline) {
      event.summary = overLimit(P::maxSummaryChars);
      event.detail = overLimit(P::maxLineChars);
    }
    t.timeline.push_back(std::move(event));
  }
  for (std::size_t i = 0; i <= P::maxNetwork; ++i) {
    NetworkRequest request;
    request.t = static_cast<std::int64_t>(i);
    request.method = "GET";
    request.url = "https://example.com/";
    if (i == P::maxNetwork) {
      request.url = overLimit(P::maxLineChars);
      request.method = overLimit(P::maxMethodChars);
      request.requestBody = overLimit(P::maxBodyChars);
      request.responseBody = overLimit(P::maxBodyChars);
      request.error = overLimit(P::maxErrorChars);
    }
    t.network.push_back(std::move(request));
  }
  // Snapshots and frames only need their numbers, so that the test can see which end of each list
  // was cut.
  for (std::size_t i = 0; i <= P::maxSnapshots; ++i) t.uiSnapshots.push_back(UISnapshot{static_cast<std::int64_t>(i), "uikit", {}, {}});
  for (std::size_t i = 0; i <= P::maxFrames; ++i) t.attachments.frames.push_back(Frame{static_cast<std::int64_t>(i), {}});
  for (std::size_t i = 0; i <= P::maxState; ++i) {
    char key[8];
    // Zero-padded keys make map order equal to numeric order, so k000 is the smallest key and the
    // one that is kept, and it holds the long value.
    std::snprintf(key, sizeof key, "k%03zu", i);
    t.state[key] = i == 0 ? overLimit(P::maxStateValueChars) : "v";
  }
  t.viewTree = overLimit(P::maxViewTreeChars);
  t.health = Health{};
  t.health->crash = CrashInfo{"NSException", overLimit(P::maxLineChars), {"frame 0"}};
  return t;
}

TEST(DeviceTicketPolicySanitize, ClampsEveryFieldToItsLimit) {
  namespace P = DeviceTicketPolicy;
  const Ticket in = ticketOverEveryLimit();
  const Ticket out = P::sanitize(in, Date::now());
  // Enrichment is removed even when the rest of the ticket needs clamping.
  EXPECT_FALSE(out.enrichment.has_value());
  // The stamp is empty because now comes from the running clock.
  EXPECT_TRUE(isNewIDForm(out.id, "")) << out.id;

  struct Text {
    const char* field;
    std::function<std::string(const Ticket&)> read;
    std::size_t limit;
    bool multiline;
  };
  // The limits are written out as numbers rather than read from the policy, so a changed constant
  // fails here. The multiline flag decides whether cutAt expects a line feed or a space after "x".
  const std::vector<Text> texts = {
      {"note", [](const Ticket& t) { return t.note.text; }, 2000, true},
      {"mark note", [](const Ticket& t) { return *t.marks.front().note; }, 500, true},
      {"target label", [](const Ticket& t) { return *t.targets.front().label; }, 300, false},
      {"target type name", [](const Ticket& t) { return *t.targets.front().typeName; }, 200, false},
      {"ancestor", [](const Ticket& t) { return t.targets.front().ancestors.front(); }, 200, false},
      {"console message", [](const Ticket& t) { return t.console.back().message; }, 4000, true},
      {"event summary", [](const Ticket& t) { return t.timeline.back().summary; }, 500, false},
      {"event detail", [](const Ticket& t) { return *t.timeline.back().detail; }, 4000, true},
      {"request URL", [](const Ticket& t) { return t.network.back().url; }, 4000, false},
      {"request method", [](const Ticket& t) { return t.network.back().method; }, 16, false},
      {"request body", [](const Ticket& t) { return *t.network.back().requestBody; }, 64000, true},
      {"response body", [](const Ticket& t) { return *t.network.back().responseBody; }, 64000, true},
      {"request error", [](const Ticket& t) { return *t.network.back().error; }, 1000, true},
      {"state value", [](const Ticket& t) { return t.state.begin()->second; }, 1000, true},
      {"view tree", [](const Ticket& t) { return *t.viewTree; }, 400000, true},
      {"crash reason", [](const Ticket& t) { return t.health->crash->reason; }, 4000, true},
  };
  for (const Text& text : texts) {
    // First confirms that the input field really is one character over its limit.
    EXPECT_EQ(text.read(in), overLimit(text.limit)) << text.field;
    EXPECT_EQ(text.read(out), cutAt(text.limit, text.multiline)) << text.field;
  }

  struct List {
    const char* field;
    std::function<std::vector<std::int64_t>(const Ticket&)> numbers;
    std::size_t limit;
    bool keepsFirst;
  };
  const auto numbered = [](const auto& list, auto number) {
    std::vector<std::int64_t> out;
    for (const auto& element : list) out.push_back(number(element));
    return out;
  };
  const std::vector<List> lists = {
      {"marks", [&](const Ticket& t) { return numbered(t.marks, [](const Mark& m) { return *m.frameIndex; }); }, 50, true},
      {"targets", [&](const Ticket& t) { return numbered(t.targets, [](const Target& x) { return x.rank; }); }, 50, true},
      {"ancestors",
       [&](const Ticket& t) {
         // Ancestors are numbered by the digits after "a". The over-long first element starts with
         // a zero-width space before cleaning and with "x" after, so it counts as 0 either way.
         return numbered(t.targets.front().ancestors,
                         [](const std::string& a) { return a.starts_with("a") ? std::stoll(a.substr(1)) : 0; });
       },
       20, true},
      {"state",
       [&](const Ticket& t) {
         // "k007" reads as 7, which matches the index it was built with.
         return numbered(t.state, [](const auto& entry) { return std::stoll(entry.first.substr(1)); });
       },
       200, true},
      {"console", [&](const Ticket& t) { return numbered(t.console, [](const LogLine& l) { return l.t; }); }, 2000, false},
      {"timeline", [&](const Ticket& t) { return numbered(t.timeline, [](const Event& e) { return e.t; }); }, 2000, false},
      {"network", [&](const Ticket& t) { return numbered(t.network, [](const NetworkRequest& r) { return r.t; }); }, 500, false},
      {"snapshots", [&](const Ticket& t) { return numbered(t.uiSnapshots, [](const UISnapshot& s) { return s.t; }); }, 200, false},
      {"frames", [&](const Ticket& t) { return numbered(t.attachments.frames, [](const Frame& f) { return f.t; }); }, 600, false},
  };
  for (const List& list : lists) {
    std::vector<std::int64_t> expected;
    // keepsFirst keeps indices 0 to limit - 1; otherwise the oldest element is dropped. For
    // example, console at 2000 gets 0 to 2000 and must keep 1 to 2000.
    for (std::size_t i = 0; i < list.limit; ++i) expected.push_back(static_cast<std::int64_t>(list.keepsFirst ? i : i + 1));
    EXPECT_EQ(list.numbers(in).size(), list.limit + 1) << list.field;
    EXPECT_EQ(list.numbers(out), expected) << list.field;
  }

  // Everything else passes untouched.
  Ticket rest = out;
  rest.id = in.id;
  rest.enrichment = in.enrichment;
  rest.note = in.note;
  rest.marks = in.marks;
  rest.targets = in.targets;
  rest.console = in.console;
  rest.timeline = in.timeline;
  rest.network = in.network;
  rest.uiSnapshots = in.uiSnapshots;
  rest.attachments.frames = in.attachments.frames;
  rest.state = in.state;
  rest.viewTree = in.viewTree;
  // Only the crash reason is restored, so the crash type and frames are still compared as sanitize
  // left them.
  rest.health->crash->reason = in.health->crash->reason;
  EXPECT_TRUE(rest == in);
}

TEST(DeviceTicketPolicySanitize, StateKeepsTheSmallestKeysInCodePointOrder) {
  Ticket t = TestSupport::sampleTicket("t1");
  // 199 "b" keys plus three more make 202 entries, which is two over the 200 limit.
  for (int i = 0; i < 199; ++i) t.state["b" + std::to_string(1000 + i)] = "v";
  t.state["Z"] = "upper case sorts first";
  t.state["\u00e9"] = "greatest";
  t.state["\U0001F600"] = "greater still";
  // Keys are ordered by code point, which UTF-8 byte order matches. "Z" sorts before "b", while é
  // and the emoji sort after it, so those two are the ones removed.
  const Ticket out = DeviceTicketPolicy::sanitize(t, Date::now());
  EXPECT_EQ(out.state.size(), 200u);
  EXPECT_TRUE(out.state.contains("Z"));
  EXPECT_FALSE(out.state.contains("\u00e9"));
  EXPECT_FALSE(out.state.contains("\U0001F600"));

  // At 200 entries nothing goes, and keys are never cleaned.
  Ticket full = TestSupport::sampleTicket("t2");
  for (int i = 0; i < 199; ++i) full.state["k" + std::to_string(1000 + i)] = "v";
  // The key holds a tab and a zero-width space and stays as written. The value is cleaned as
  // multiline text, losing the zero-width space but keeping its line feed.
  full.state["key\twith\u200Bhidden"] = "a\u200Bb\nc";
  const Ticket kept = DeviceTicketPolicy::sanitize(full, Date::now());
  EXPECT_EQ(kept.state.size(), 200u);
  EXPECT_EQ(kept.state.at("key\twith\u200Bhidden"), "ab\nc");
}

TEST(DeviceTicketPolicySanitize, ATicketWithinEveryLimitComesOutEqualButForItsEnrichment) {
  // The ID already has the generated form and is kept. The note mixes guillemets, a tab, a line
  // feed and an emoji, all of which multiline cleaning leaves as they are.
  Ticket t = TestSupport::sampleTicket("20250304-050607-ABCD", "Tap \u00abPay\u00bb:\n\tnothing \U0001F600");
  t.enrichment = Enrichment{};
  t.marks.push_back(Mark::make({Point{1, 2}, Point{3, 4}}, std::nullopt, 0, "this one"));
  Target target;
  target.label = "Pay";
  target.typeName = "PayButton";
  target.ancestors = {"VStack", "CheckoutView"};
  t.targets.push_back(target);
  t.console.push_back(LogLine{1, LogLine::Level::error, "app", "failed:\n\tno route"});
  t.timeline.push_back(Event{2, Event::Kind::tap, "tap Pay", "at 10,20\nagain"});
  NetworkRequest request;
  request.method = "POST";
  request.url = "https://example.com/pay?x=1";
  request.requestBody = "{\n  \"a\": 1\n}";
  request.error = "timed out";
  t.network.push_back(request);
  t.state["cart"] = "3 items";
  t.viewTree = "<Window>\n  <Button/>\n</Window>";
  t.health = Health{};
  t.health->crash = CrashInfo{"SIGABRT", "assertion failed", {}};

  Ticket expected = t;
  expected.enrichment.reset();
  // Apart from enrichment, a ticket within every limit comes back field for field equal.
  EXPECT_TRUE(DeviceTicketPolicy::sanitize(t, Date::now()) == expected);
}

}  // namespace
}  // namespace Kestrel::DeviceTicketPolicyTests
