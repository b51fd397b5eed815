#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DeviceTicketPolicyTests {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  UnicodeText::appendUTF8(out, c);
  return out;
}

const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
const std::string france = "\U0001F1EB\U0001F1F7";
const std::string thumbsUp = "\U0001F44D\U0001F3FD";

TEST(DeviceTicketPolicyClean, DropsExactlyTheListedCharacters) {
  const std::vector<char32_t> dropped = {0x00,   0x01,   0x08,   0x0B,   0x0C,   0x0D,   0x1F,   0x7F,   0x85,
                                         0x9F,   0x200B, 0x202A, 0x202C, 0x202E, 0x2066, 0x2069, 0xFEFF};
  const std::vector<char32_t> kept = {0x20,   0x7E,   0xA0,   0xAD,   0x200A, 0x200C, 0x200D, 0x200E, 0x200F,
                                      0x2028, 0x2029, 0x202F, 0x2065, 0x206A, 0xFEFE, 0xFFFD, 0x1F600};
  for (const char32_t c : dropped) {
    EXPECT_EQ(DeviceTicketPolicy::clean("a" + utf8(c) + "b", 10, true), "ab") << std::hex << static_cast<std::uint32_t>(c);
  }
  for (const char32_t c : kept) {
    const std::string text = "a" + utf8(c) + "b";
    EXPECT_EQ(DeviceTicketPolicy::clean(text, 10, false), text) << std::hex << static_cast<std::uint32_t>(c);
  }
}

TEST(DeviceTicketPolicyClean, TabAndLineFeedDependOnMultiline) {
  struct Case {
    std::string text;
    bool multiline;
    std::string cleaned;
  };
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
    EXPECT_EQ(DeviceTicketPolicy::clean(c.text, 100, c.multiline), c.cleaned) << testing::PrintToString(c.text);
  }
}

TEST(DeviceTicketPolicyClean, ClampsToUserPerceivedCharactersPlusAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string cleaned;
  };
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
      // No room for a partial character even when the limit is huge.
      {"abc", static_cast<std::size_t>(-1), "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " max " + std::to_string(c.max));
    const std::string cleaned = DeviceTicketPolicy::clean(c.text, c.max, false);
    EXPECT_EQ(cleaned, c.cleaned);
    if (cleaned.ends_with("\u2026") && !c.text.ends_with("\u2026")) {
      EXPECT_EQ(UnicodeText::graphemeCount(cleaned), c.max + 1);
    }
  }
}

TEST(DeviceTicketPolicyClean, RemovesHiddenControlsWhereverTheyStand) {
  const std::string text = "\uFEFF\u202Eevil\u200B.exe\u2066\u202A txt\u2069\u202C\uFEFF";
  EXPECT_EQ(DeviceTicketPolicy::clean(text, 100, false), "evil.exe txt");
  EXPECT_EQ(DeviceTicketPolicy::clean(std::string("a\0b\x1B[31mc", 9), 100, false), "ab[31mc");
}

TEST(DeviceTicketPolicyClean, NeverPassesInvalidUTF8On) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string cleaned;
  };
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
    const std::string cleaned = DeviceTicketPolicy::clean(c.text, c.max, true);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_TRUE(UnicodeText::isValidUTF8(cleaned));
  }
}

TEST(DeviceTicketPolicyNewID, StampsUTCSecondsAndFourAlphabetCharacters) {
  const std::optional<Date> now = Date::parseISO8601("2025-01-02T03:04:05.999Z");
  ASSERT_TRUE(now.has_value());
  for (int i = 0; i < 20; ++i) {
    const std::string id = DeviceTicketPolicy::newID(*now);
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.substr(0, 16), "20250102-030405-");
    for (const char c : id.substr(16)) EXPECT_NE(Ticket::idAlphabet.find(c), std::string_view::npos) << id;
  }
}

}  // namespace
}  // namespace Kestrel::DeviceTicketPolicyTests
