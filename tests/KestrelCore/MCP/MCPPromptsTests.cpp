/*
 * Tests the prompt layer that turns a stored ticket into one user message for an agent: the prompt
 * list built from a name prefix, the message wrapper, the clip-waiting sentence, and getPrompt's
 * ticket choice, fallbacks and failure texts. The fixture saves tickets through MCPHarness and
 * compares each answer with the stored ticket.md summary followed by a guidance paragraph built
 * here. getPrompt returns a variant holding json on success or a failure string.
 * descriptionAndText and failureOf assert which side came back before the text is compared.
 */
#include "KestrelCore/MCP/MCPPrompts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::MCPPromptsTests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// saveBoth saves these two ids in this order, and every test expects newerID whenever no usable id
// is given.
const std::string olderID = "20250304-050607-AAAA";
const std::string newerID = "20250305-050607-BBBB";

// Shared end of the clip sentence; clipWaitingNotice puts the count and "clip is" or "clips are"
// in front of it.
const std::string clipTail =
    " waiting in Clip Review on the developer's Mac (made by a shake, voice or Clip it). A clip is never sent "
    "unseen: it becomes a ticket, and shows up here, after the developer presses Send.";

// Expected guidance for the prefix "quibo"; the test that uses another prefix rewrites each
// occurrence of it.
std::string guidanceFor(const std::string& id) {
  return "This is QUIBO ticket " + id +
         ". Fetch what you need with the quibo tools: quibo_get_frame for the screenshot (which: crop), "
         "quibo_get_code for the source around the circled element, quibo_get_ui_tree for the layout, "
         "quibo_get_console and quibo_get_network for logs. Call quibo_mark_done with this id when the fix is in.";
}

// Concatenates count copies of piece; a count of zero or less gives an empty string. Builds the
// over-long ids and names below.
std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

class MCPPromptsTest : public ::testing::Test {
 protected:
  // Every saved ticket carries the same note, so only the id tells two tickets apart in the
  // expected texts.
  static Ticket ticket(const std::string& id) { return Kestrel::TestSupport::sampleTicket(id, "The Pay button does nothing"); }

  void saveBoth() {
    mcp_.save(ticket(olderID));
    mcp_.save(ticket(newerID));
  }

  // Reads the summary file the store wrote; a loaded prompt's text must start with exactly these
  // bytes.
  std::string summaryOf(const std::string& id) {
    return Files::read(mcp_.tickets() / id / "ticket.md");
  }

  // Always uses the prefix "quibo" and the harness's store. clips is the pending-clip count handed
  // to getPrompt, and the default of zero suppresses the clip sentence.
  std::variant<json, std::string> get(std::string_view name, const json& arguments, std::size_t clips = 0) {
    return MCPPrompts::getPrompt(name, arguments, "quibo", mcp_.store(), clips);
  }

  // The result of a prompt that must succeed, with its one message's text.
  static std::pair<std::string, std::string> descriptionAndText(const std::variant<json, std::string>& outcome) {
    // On a failure it records a test failure and returns two empty strings, so the caller's
    // comparisons fail instead of reading a missing json.
    if (const auto* failure = std::get_if<std::string>(&outcome)) {
      ADD_FAILURE() << "unexpected failure: " << *failure;
      return {};
    }
    const json& result = std::get<json>(outcome);
    // The result must hold exactly two keys, description and messages, with no extra fields.
    EXPECT_EQ(result.size(), 2u);
    EXPECT_EQ(result.at("messages").size(), 1u);
    const json& message = result.at("messages").at(0);
    EXPECT_EQ(message.at("role"), "user");
    EXPECT_EQ(message.at("content").at("type"), "text");
    return {result.at("description").get<std::string>(), message.at("content").at("text").get<std::string>()};
  }

  static std::string failureOf(const std::variant<json, std::string>& outcome) {
    // Mirror of descriptionAndText: a success here is itself a test failure, and the json is
    // dumped into the message.
    if (const auto* failure = std::get_if<std::string>(&outcome)) return *failure;
    ADD_FAILURE() << "unexpected success: " << std::get<json>(outcome).dump();
    return {};
  }

  // gtest builds a new fixture object for each test, so each test gets its own harness.
  TestSupport::MCPHarness mcp_{"kestrel-prompts"};
};

TEST(MCPPromptsListTest, DescribesBothPromptsInOrderBehindThePrefix) {
  const json expected = json::parse(R"([
    {"name": "quibo", "title": "Fix the latest QUIBO ticket",
     "description": "Loads the newest ticket the developer sent from QUIBO (their note, the circled element, where it is in the code) and asks you to fix it.",
     "arguments": []},
    {"name": "quibo_ticket", "title": "Fix a QUIBO ticket",
     "description": "Loads one QUIBO ticket by id and asks you to fix it. Leave the id out for the newest.",
     "arguments": [{"name": "id", "description": "Ticket id, e.g. 20261002-143215-7Q2K. Leave out for the newest.", "required": false}]}
  ])");
  // Only the second prompt takes an argument, an optional id, and both descriptions say an absent
  // id means the newest ticket.
  EXPECT_EQ(MCPPrompts::promptList("quibo"), expected);

  // Only the names follow the prefix; the product name in the texts stays.
  json renamed = expected;
  renamed[0]["name"] = "acme";
  renamed[1]["name"] = "acme_ticket";
  EXPECT_EQ(MCPPrompts::promptList("acme"), renamed);
}

TEST(MCPPromptsMessageTest, WrapsTextInOneUserMessage) {
  EXPECT_EQ(MCPPrompts::promptMessage("Title", "Body\nline"),
            json::parse(R"({"description": "Title",
              "messages": [{"role": "user", "content": {"type": "text", "text": "Body\nline"}}]})"));
}

TEST(MCPPromptsClipNoticeTest, CountsClipsWithTheRightNumber) {
  EXPECT_EQ(MCPPrompts::clipWaitingNotice(0), std::nullopt);
  EXPECT_EQ(MCPPrompts::clipWaitingNotice(1), "1 clip is" + clipTail);
  EXPECT_EQ(MCPPrompts::clipWaitingNotice(2), "2 clips are" + clipTail);
  EXPECT_EQ(MCPPrompts::clipWaitingNotice(12), "12 clips are" + clipTail);
}

TEST_F(MCPPromptsTest, LoadedTicketIsItsSummaryThenTheGuidance) {
  saveBoth();
  // An empty arguments object means no id, so the newest ticket, newerID, is loaded.
  const auto [description, text] = descriptionAndText(get("quibo", json::object()));
  EXPECT_EQ(description, "QUIBO ticket " + newerID);
  const std::string summary = summaryOf(newerID);
  ASSERT_FALSE(summary.empty());
  // The text is the summary, one blank line, then the guidance.
  EXPECT_EQ(text, summary + "\n\n" + guidanceFor(newerID));

  // The guidance follows the prefix; the product name does not.
  const auto renamed = MCPPrompts::getPrompt("acme", json::object(), "acme", mcp_.store(), 0);
  const auto [_, renamedText] = descriptionAndText(renamed);
  std::string renamedGuidance = guidanceFor(newerID);
  // Each "quibo" becomes the four-letter "acme", and stepping by 4 resumes the search just past
  // the replacement. For example, a match at 10 is replaced and the next search starts at 14.
  for (std::size_t at = 0; (at = renamedGuidance.find("quibo", at)) != std::string::npos; at += 4) {
    renamedGuidance.replace(at, 5, "acme");
  }
  EXPECT_EQ(renamedText, summary + "\n\n" + renamedGuidance);
}

TEST_F(MCPPromptsTest, ChoosesTheTicketFromTheIdOrElseTheNewest) {
  saveBoth();
  // An id is used only when it is a string that is non-empty after trimming whitespace. Numbers,
  // null, arrays, other keys, a non-object arguments value and a null json all fall back to the
  // newest ticket under both prompt names.
  const struct {
    std::string name;
    json arguments;
    std::string expectedID;
  } cases[] = {
      {"quibo", json::object(), newerID},
      {"quibo_ticket", json::object(), newerID},
      {"quibo", {{"id", olderID}}, olderID},
      {"quibo_ticket", {{"id", olderID}}, olderID},
      {"quibo_ticket", {{"id", " \t" + olderID + "\n "}}, olderID},
      {"quibo_ticket", {{"id", ""}}, newerID},
      {"quibo_ticket", {{"id", " \n\t "}}, newerID},
      {"quibo_ticket", {{"id", 20250304}}, newerID},
      {"quibo_ticket", {{"id", nullptr}}, newerID},
      {"quibo_ticket", {{"id", json::array({olderID})}}, newerID},
      {"quibo_ticket", {{"ticket", olderID}}, newerID},
      {"quibo_ticket", json::array({olderID}), newerID},
      {"quibo_ticket", json(), newerID},
  };
  for (const auto& c : cases) {
    // Labels any failure with the prompt name and dumped arguments, since every case runs in one
    // loop.
    SCOPED_TRACE(c.name + " " + c.arguments.dump());
    const auto [description, text] = descriptionAndText(get(c.name, c.arguments));
    EXPECT_EQ(description, "QUIBO ticket " + c.expectedID);
    EXPECT_EQ(text, summaryOf(c.expectedID) + "\n\n" + guidanceFor(c.expectedID));
  }
}

TEST_F(MCPPromptsTest, ClipSentenceFollowsOnlyTheNewestTicket) {
  saveBoth();
  // With one waiting clip and no id, the clip sentence follows the guidance after a single
  // newline.
  const auto [_, newest] = descriptionAndText(get("quibo", json::object(), 1));
  EXPECT_EQ(newest, summaryOf(newerID) + "\n\n" + guidanceFor(newerID) + "\n1 clip is" + clipTail);

  // An agent that named its ticket is not reminded of clips.
  const auto [__, named] = descriptionAndText(get("quibo", {{"id", " " + olderID + "\n"}}, 3));
  EXPECT_EQ(named, summaryOf(olderID) + "\n\n" + guidanceFor(olderID));
}

TEST_F(MCPPromptsTest, NoTicketsIsASuccessThatMentionsWaitingClips) {
  const std::string none =
      "There are no QUIBO tickets yet. Ask the developer to circle something in their app, then run this again.";
  // With an empty store both prompt names succeed with the same fixed text rather than returning a
  // failure.
  for (const char* name : {"quibo", "quibo_ticket"}) {
    SCOPED_TRACE(name);
    const auto [description, text] = descriptionAndText(get(name, json::object()));
    EXPECT_EQ(description, "No QUIBO tickets yet");
    EXPECT_EQ(text, none);
  }
  // A whitespace-only id counts as absent, so the clip sentence is added after one space to the
  // no-tickets text.
  const auto [description, text] = descriptionAndText(get("quibo", {{"id", "  "}}, 2));
  EXPECT_EQ(description, "No QUIBO tickets yet");
  EXPECT_EQ(text, none + " 2 clips are" + clipTail);

  // An explicit id is looked up even with no tickets at all.
  EXPECT_EQ(failureOf(get("quibo", {{"id", newerID}})), "Ticket " + newerID + " not found.");
}

TEST_F(MCPPromptsTest, UnreadableTicketFailsWithTheIdCut) {
  saveBoth();
  // A 100-character id, longer than the 64 characters the failure text keeps.
  const std::string hundred = repeated("x", 100);
  // A decomposed "é" is one character of two code points; the cut never
  // splits it.
  const std::string accented = repeated("e\xCC\x81", 70);
  // Padded ids are reported trimmed. Long ids are cut to 64 characters: 100 x's become 64, and 70
  // accented characters become 64 whole ones.
  const struct {
    std::string id;
    std::string expected;
  } cases[] = {
      {"20990101-000000-NONE", "Ticket 20990101-000000-NONE not found."},
      {"  20990101-000000-NONE\n", "Ticket 20990101-000000-NONE not found."},
      {hundred, "Ticket " + repeated("x", 64) + " not found."},
      {accented, "Ticket " + repeated("e\xCC\x81", 64) + " not found."},
      // Ids the store refuses or reduces never reach a folder outside the root.
      {"../../etc/passwd", "Ticket ../../etc/passwd not found."},
      {"latest", "Ticket latest not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each id goes through quibo_ticket, so only the lookup can fail, never the prompt name.
    EXPECT_EQ(failureOf(get("quibo_ticket", {{"id", c.id}})), c.expected);
  }

  // A ticket folder without its summary cannot be read either.
  fs::remove(mcp_.tickets() / olderID / "ticket.md");
  EXPECT_EQ(failureOf(get("quibo_ticket", {{"id", olderID}})), "Ticket " + olderID + " not found.");
}

TEST_F(MCPPromptsTest, UnknownPromptFailsWithTheNameCut) {
  saveBoth();
  const std::string eighty = repeated("p", 80);
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // one emoji
  // Names must match exactly: no case folding and no trimming. Unknown names are echoed cut to 60
  // characters, so 80 p's give 60, and 61 copies of the multi-code-point character give 60 whole
  // copies.
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"other", "Unknown prompt: other"},
      {"", "Unknown prompt: "},
      {"QUIBO", "Unknown prompt: QUIBO"},
      {"quibo_", "Unknown prompt: quibo_"},
      {" quibo", "Unknown prompt:  quibo"},
      {"quibo_ticket ", "Unknown prompt: quibo_ticket "},
      {"quibo_get_ticket", "Unknown prompt: quibo_get_ticket"},
      {eighty, "Unknown prompt: " + repeated("p", 60)},
      {repeated(family, 61), "Unknown prompt: " + repeated(family, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments carry a valid id, so each failure comes from the name alone.
    EXPECT_EQ(failureOf(get(c.name, {{"id", olderID}})), c.expected);
  }
}

}  // namespace
}  // namespace Kestrel::MCPPromptsTests
