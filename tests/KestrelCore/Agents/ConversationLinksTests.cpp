#include "KestrelCore/Agents/ConversationLinks.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ConversationLinksTests {
namespace {

using namespace ConversationLinks;

TEST(ConversationLinks, ClaudeSessionsAndCodexThreads) {
  EXPECT_EQ(claudeContinue("local_3f2a-99"), "claude://code/continue?session=local_3f2a-99");
  // The longest id accepted here is "local_" plus 64 characters; the same form with 65 is refused
  // below.
  EXPECT_EQ(claudeContinue("local_" + std::string(64, 'a')), "claude://code/continue?session=local_" + std::string(64, 'a'));
  // Refused forms: an empty suffix, an underscore inside the suffix, an upper-case prefix, a
  // 65-character suffix, a space, a non-ASCII letter, and "local_" not at the start.
  for (const std::string& refused : {std::string("local_"), std::string("local_a_b"), std::string("LOCAL_ab"),
                                     std::string("local_" + std::string(65, 'a')), std::string("local_a b"),
                                     std::string("local_\u00E9"), std::string("x_local_ab")}) {
    EXPECT_EQ(claudeContinue(refused), std::nullopt) << refused;
  }

  // An upper-case UUID is accepted and written lower-case into the link.
  EXPECT_EQ(codexThread("3F2504E0-4F89-11D3-9A0C-0305E82C3301"), "codex://threads/3f2504e0-4f89-11d3-9a0c-0305e82c3301");
  EXPECT_TRUE(isUUID("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
  // Refused forms: no hyphens, a non-hex digit, a hyphen in the wrong place, and braces around a
  // short last group.
  for (std::string_view refused : {"3F2504E04F8911D39A0C0305E82C3301", "3F2504E0-4F89-11D3-9A0C-0305E82C330G",
                                   "3F2504E0-4F89-11D3-9A0C0-305E82C3301", "{3F2504E0-4F89-11D3-9A0C-0305E82C33}"}) {
    EXPECT_EQ(codexThread(refused), std::nullopt) << refused;
  }
}

TEST(ConversationLinks, NewClaudeConversation) {
  const struct {
    // Both inputs are optional; the second case shows empty strings behave like absent ones.
    std::optional<std::string_view> folder, prompt;
    std::string_view link;
  } cases[] = {
      {std::nullopt, std::nullopt, "claude://code/new"},
      {"", "", "claude://code/new"},
      {"src/app", "hi", "claude://code/new?q=hi"},
      {"/Users/me/My App", std::nullopt, "claude://code/new?folder=%2FUsers%2Fme%2FMy%20App"},
      {"/Users/me/a\nb", "hi", "claude://code/new?q=hi"},
      {"/Users/me/\u202Eppa", std::nullopt, "claude://code/new"},
      {"/a", " caf\u00E9 ~-._&=? ", "claude://code/new?folder=%2Fa&q=%20caf%C3%A9%20~-._%26%3D%3F%20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claudeNew(c.folder, c.prompt), c.link) << c.folder.value_or("(none)") << " " << c.prompt.value_or("(none)");
  }
}

TEST(ConversationLinks, LongPromptsKeepTheirFirstCharacters) {
  // A family emoji (seven code points) is one character.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  std::string prompt;
  // Alternates 10000 plain letters with 10000 seven-code-point emoji, so the prompt must be cut.
  for (int i = 0; i < 20000; ++i) prompt += i % 2 ? family : std::string("a");
  const std::string link = claudeNew(std::nullopt, prompt);
  const std::string_view prefix = "claude://code/new?q=";
  ASSERT_TRUE(link.starts_with(prefix));
  // Decoding the query gives back the kept text. Matching graphemePrefix shows the cut lands on a
  // cluster boundary and never splits the emoji's joined sequence.
  const std::string kept = URLComponents::percentDecoded(std::string_view(link).substr(prefix.size()));
  EXPECT_EQ(UnicodeText::graphemeCount(kept), maxClaudePrompt);
  EXPECT_EQ(kept, UnicodeText::graphemePrefix(prompt, maxClaudePrompt));
}

}  // namespace
}  // namespace Kestrel::ConversationLinksTests
