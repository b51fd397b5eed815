/*
 * Builds AppleScript source that focuses a terminal tab, and ranks terminal titles against a
 * session. Each script is plain text with its variable parts quoted through appleScriptString, and
 * ends by returning one word. Title matching lower-cases and NFC-normalises both the hints and the
 * titles, then looks for substrings, so both sides are compared in one form.
 */
#include "KestrelCore/SessionDiscovery/TerminalFocus.hpp"

#include <algorithm>

#include "KestrelCore/Agents/NewChatCommand.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::TerminalFocus {
namespace {

using NewChatCommand::appleScriptString;

// Titles and folder names may come composed or decomposed (file systems
// keep either); compare them in one form.
std::string comparable(std::string_view text) { return UnicodeText::nfc(UnicodeText::lowercased(text)); }

// A hint of at least `minimum` characters, ready to compare; none otherwise.
std::optional<std::string> usableHint(const std::optional<std::string>& hint, std::size_t minimum) {
  // An absent hint and one shorter than `minimum` are treated alike; the length is counted in
  // user-perceived characters after lower-casing, not in bytes.
  if (!hint) return std::nullopt;
  std::string text = comparable(*hint);
  if (UnicodeText::graphemeCount(text) < minimum) return std::nullopt;
  return text;
}

// The application's every tab of every window, with `inner` (whole lines)
// run for each; "none" when no tab returned.
std::string everyTabScript(std::string_view bundleID, const std::string& inner) {
  // The inner lines return "ok" from inside the loops; control reaches the trailing "none" only
  // after every tab has been tried.
  return "tell application id " + appleScriptString(bundleID) +
         "\n"
         "  repeat with w in windows\n"
         "    repeat with t in tabs of w\n" +
         inner +
         "    end repeat\n"
         "  end repeat\n"
         "end tell\n"
         "return \"none\"";
}

}  // namespace

const std::set<std::string, std::less<>>& terminalHostNames() {
  static const std::set<std::string, std::less<>> names = {"Terminal", "iTerm",    "Ghostty",  "Warp",
                                                           "WezTerm",  "kitty",    "Alacritty"};
  return names;
}

std::string ttyPath(std::string_view tty) {
  if (tty.starts_with("/dev/")) return std::string(tty);
  return "/dev/" + std::string(tty);
}

Hints hints(const AgentSession& session) {
  const auto names = processNames(session.client);
  // An agent with no process names has only its display name to go by, lower-cased to look like a
  // command.
  std::string word = names.empty() ? UnicodeText::lowercased(displayName(session.client)) : std::string(names.front());
  return Hints{session.conversationTitle, session.projectName(), std::move(word)};
}

std::optional<TabMatch> pickTabMatch(const std::vector<std::string>& titles, const Hints& hints) {
  const std::optional<std::string> title = usableHint(hints.conversationTitle, 4);
  const std::optional<std::string> folder = usableHint(hints.folder, 3);
  const std::optional<std::string> word =
      hints.agentWord.empty() ? std::nullopt : std::optional<std::string>(comparable(hints.agentWord));
  std::vector<std::pair<int, std::size_t>> scored;  // negated score, position: the best first
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string text = comparable(titles[i]);
    int score = 0;
    if (title && text.find(*title) != std::string::npos) score += 10;
    if (folder && text.find(*folder) != std::string::npos) score += 4;
    if (word && text.find(*word) != std::string::npos) score += 2;
    // Scores are negated so an ascending sort puts the highest first, and equal scores keep the
    // lower position first.
    scored.emplace_back(-score, i);
  }
  std::sort(scored.begin(), scored.end());
  // A lone agent word scores 2 and never matches; a folder alone scores 4 and does.
  if (scored.empty() || -scored.front().first <= 3) return std::nullopt;
  // Two titles tied for the best score give no answer rather than a guess, even when both hold the
  // conversation title.
  if (scored.size() >= 2 && scored[1].first == scored.front().first) return std::nullopt;
  // A sure match needs more than the folder: folder plus agent word gives 6 and the title alone
  // gives 10, while a folder alone, at 4, matches but is not sure.
  return TabMatch{scored.front().second, -scored.front().first > 5};
}

std::optional<std::size_t> pickTab(const std::vector<std::string>& titles, const Hints& hints) {
  const std::optional<TabMatch> match = pickTabMatch(titles, hints);
  if (!match) return std::nullopt;
  return match->index;
}

// The comparison sits inside try, so a tab whose tty cannot be read is passed over. The window is
// raised to index 1 before the application activates.
std::string terminalScript(std::string_view tty) {
  return everyTabScript(terminalBundleID,
                        "      try\n"
                        "        if tty of t is " +
                            appleScriptString(ttyPath(tty)) +
                            " then\n"
                            "          set selected tab of w to t\n"
                            "          set index of w to 1\n"
                            "          activate\n"
                            "          return \"ok\"\n"
                            "        end if\n"
                            "      end try\n");
}

// iTerm keeps a device per session inside a tab, so one more loop runs inside each tab. Window,
// tab and session are then selected in turn.
std::string iTermScript(std::string_view tty) {
  return everyTabScript(iTermBundleID,
                        "      repeat with s in sessions of t\n"
                        "        try\n"
                        "          if tty of s is " +
                            appleScriptString(ttyPath(tty)) +
                            " then\n"
                            "            select w\n"
                            "            select t\n"
                            "            select s\n"
                            "            activate\n"
                            "            return \"ok\"\n"
                            "          end if\n"
                            "        end try\n"
                            "      end repeat\n");
}

// The first terminal whose folder ends with `cwd` and whose name holds a non-empty hint is focused
// at once. Failing that, a single folder match is focused, no match gives "none" and several give
// "ambiguous". An absent hint becomes the empty text, so only the folder counts.
std::string ghosttyScript(std::string_view cwd, const std::optional<std::string>& titleHint) {
  return "tell application id " + appleScriptString(ghosttyBundleID) + "\n  set hint to " +
         appleScriptString(titleHint.value_or("")) +
         "\n"
         "  set matches to {}\n"
         "  repeat with t in terminals\n"
         "    try\n"
         "      if (working directory of t) ends with " +
         appleScriptString(cwd) +
         " then\n"
         "        set end of matches to t\n"
         "        if hint is not \"\" and (name of t) contains hint then\n"
         "          focus t\n"
         "          return \"ok\"\n"
         "        end if\n"
         "      end if\n"
         "    end try\n"
         "  end repeat\n"
         "  if (count of matches) is 1 then\n"
         "    focus (item 1 of matches)\n"
         "    return \"ok\"\n"
         "  end if\n"
         "  if (count of matches) is 0 then return \"none\"\n"
         "end tell\n"
         "return \"ambiguous\"";
}

}  // namespace Kestrel::TerminalFocus
