#pragma once
// The one action by which the host brings an agent conversation to the
// front: activate its application, open a deep link, focus its terminal tab
// or raise the editor window with its title. Stored inside every session's
// JSON as an object with one member named after the case, e.g.
// {"url": {"_0": "codex://threads/..."}} or {"window": {"title": "..."}}.

#include <string>
#include <string_view>
#include <variant>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ConversationOpener {
  struct App {
    bool operator==(const App&) const = default;
  };
  struct URL {
    std::string link;  // "_0" in JSON

    KESTREL_RECORD(URL)
  };
  struct TerminalTab {
    bool operator==(const TerminalTab&) const = default;
  };
  struct Window {
    std::string title;

    KESTREL_RECORD(Window)
  };

  using Case = std::variant<App, URL, TerminalTab, Window>;
  Case value;  // activating the application unless told otherwise

  static ConversationOpener app() { return {App{}}; }
  static ConversationOpener url(std::string link) { return {URL{std::move(link)}}; }
  static ConversationOpener terminalTab() { return {TerminalTab{}}; }
  static ConversationOpener window(std::string title) { return {Window{std::move(title)}}; }

  // The short name under which the opener's kind is reported: "app",
  // "link", "tab" or "window".
  std::string_view logName() const noexcept;

  // Decoding ignores members it does not know and needs exactly one it
  // knows; the payloads of "app" and "terminalTab" are not read.
  KESTREL_RECORD(ConversationOpener)
};

}  // namespace Kestrel
