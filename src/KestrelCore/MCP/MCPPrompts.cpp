/*
 * Builds the two MCP prompts: promptList describes them, and getPrompt answers a request for
 * either one by name. getPrompt checks the name against the tool prefix and the prefix plus
 * "_ticket". It takes the ticket id from the arguments, or else the newest id from the store, then
 * joins the store's summary of that ticket with a paragraph naming the follow-up tools.
 * promptMessage wraps the final text as one user message, and clipWaitingNotice adds a note about
 * clips still awaiting review. Failures come back as the string alternative of the variant, with
 * echoed names and ids cut to a grapheme limit.
 */
#include "KestrelCore/MCP/MCPPrompts.hpp"

#include <nlohmann/json.hpp>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::MCPPrompts {

namespace {

// Echoed names and ids are cut so that an agent's oversized input cannot
// swell the error it gets back.
constexpr std::size_t echoedNameLimit = 60;
constexpr std::size_t echoedIDLimit = 64;

// The by-id prompt's name: for prefix "quibo" it is "quibo_ticket", while the newest-ticket prompt
// uses the bare prefix.
std::string ticketPromptName(std::string_view toolPrefix) {
  return std::string(toolPrefix) + "_ticket";
}

// Every tool named here is the prefix plus a fixed suffix, so with prefix "quibo" the screenshot
// tool reads quibo_get_frame. The id is inserted unchanged; getPrompt calls this only after the
// store has produced a summary for that id.
std::string guidance(std::string_view id, std::string_view p) {
  const std::string prefix(p);
  std::string text = "This is QUIBO ticket ";
  text += id;
  text += ". Fetch what you need with the " + prefix + " tools: " + prefix +
          "_get_frame for the screenshot (which: crop), " + prefix +
          "_get_code for the source around the circled element, " + prefix + "_get_ui_tree for the layout, " +
          prefix + "_get_console and " + prefix + "_get_network for logs. Call " + prefix +
          "_mark_done with this id when the fix is in.";
  return text;
}

// The trimmed "id" argument when it is a string with something left;
// anything else asks for the newest ticket.
std::optional<std::string> explicitID(const nlohmann::json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const auto member = arguments.find("id");
  if (member == arguments.end() || !member->is_string()) return std::nullopt;
  // Trimming turns " abc " into a request for ticket "abc", and an id made only of white space
  // falls through to the newest ticket.
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(member->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

nlohmann::json promptList(std::string_view toolPrefix) {
  nlohmann::json latest = {
      {"name", std::string(toolPrefix)},
      {"title", "Fix the latest QUIBO ticket"},
      {"description",
       "Loads the newest ticket the developer sent from QUIBO (their note, the circled element, where it is in "
       "the code) and asks you to fix it."},
      {"arguments", nlohmann::json::array()},
  };
  nlohmann::json byID = {
      {"name", ticketPromptName(toolPrefix)},
      {"title", "Fix a QUIBO ticket"},
      {"description", "Loads one QUIBO ticket by id and asks you to fix it. Leave the id out for the newest."},
      {"arguments", nlohmann::json::array({{
                        {"name", "id"},
                        {"description", "Ticket id, e.g. 20261002-143215-7Q2K. Leave out for the newest."},
                        {"required", false},
                    }})},
  };
  return nlohmann::json::array({std::move(latest), std::move(byID)});
}

std::variant<nlohmann::json, std::string> getPrompt(std::string_view name, const nlohmann::json& arguments,
                                                    std::string_view toolPrefix, TicketStore& store,
                                                    std::size_t pendingClips) {
  // Both prompt names derive from the prefix, so these two comparisons are the whole dispatch.
  // Either prompt accepts an "id" argument, even though the newest-ticket prompt declares none.
  if (name != toolPrefix && name != ticketPromptName(toolPrefix)) {
    return "Unknown prompt: " + std::string(UnicodeText::graphemePrefix(name, echoedNameLimit));
  }

  const std::optional<std::string> requested = explicitID(arguments);
  std::string id;
  if (requested) {
    id = *requested;
  } else {
    // One id is enough; its front is used as the ticket to load.
    const std::vector<std::string> newest = store.list(1);
    if (newest.empty()) {
      std::string text =
          "There are no QUIBO tickets yet. Ask the developer to circle something in their app, then run this "
          "again.";
      if (const auto notice = clipWaitingNotice(pendingClips)) text += " " + *notice;
      // An empty store is not a failure: the agent gets a normal prompt telling it what to ask the
      // developer, plus the clip notice when clips wait.
      return promptMessage("No QUIBO tickets yet", text);
    }
    id = newest.front();
  }

  std::string summary;
  try {
    summary = store.summary(id);
  } catch (const FileError&) {
    return "Ticket " + std::string(UnicodeText::graphemePrefix(id, echoedIDLimit)) + " not found.";
  }

  std::string text = summary + "\n\n" + guidance(id, toolPrefix);
  // An agent that named the ticket is busy with it; the clip reminder would
  // only distract.
  if (!requested) {
    if (const auto notice = clipWaitingNotice(pendingClips)) text += "\n" + *notice;
  }
  // The description carries the full id, which by now the store has accepted.
  return promptMessage("QUIBO ticket " + id, text);
}

nlohmann::json promptMessage(std::string_view description, std::string_view text) {
  return {
      {"description", std::string(description)},
      {"messages", nlohmann::json::array({{
                       {"role", "user"},
                       {"content", {{"type", "text"}, {"text", std::string(text)}}},
                   }})},
  };
}

// Zero clips gives no sentence. One clip gives "1 clip is waiting…", and three give "3 clips are
// waiting…".
std::optional<std::string> clipWaitingNotice(std::size_t pendingClips) {
  if (pendingClips == 0) return std::nullopt;
  std::string sentence = pendingClips == 1 ? std::string("1 clip is") : std::to_string(pendingClips) + " clips are";
  sentence +=
      " waiting in Clip Review on the developer's Mac (made by a shake, voice or Clip it). A clip is never sent "
      "unseen: it becomes a ticket, and shows up here, after the developer presses Send.";
  return sentence;
}

}  // namespace Kestrel::MCPPrompts
