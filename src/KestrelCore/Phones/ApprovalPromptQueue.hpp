#pragma once
// Which approval prompt is on screen when several phones ask at once: one is
// shown, a bounded line waits behind it, and a connection never holds two
// places, so a phone that asks again replaces its own prompt.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

class ApprovalPromptQueue {
 public:
  struct Prompt {
    std::string connectionID;
    std::string deviceName;
    std::string code;  // the comparison code to show

    KESTREL_RECORD(Prompt)
  };

  // Put the prompt on screen now.
  struct Show {
    Prompt prompt;
    bool operator==(const Show&) const = default;
  };
  // Waiting; the number of prompts waiting after the call.
  struct Queued {
    std::size_t waiting;
    bool operator==(const Queued&) const = default;
  };
  // No room; nothing changed.
  struct Rejected {
    bool operator==(const Rejected&) const = default;
  };
  using Added = std::variant<Show, Queued, Rejected>;

  static constexpr std::size_t maxWaiting = 8;

  Added add(Prompt prompt);
  // The prompt that should now be shown, when the finished connection was the
  // one on screen and the line is not empty.
  std::optional<Prompt> finish(const std::string& connectionID);

  const std::optional<Prompt>& current() const noexcept { return current_; }
  const std::vector<Prompt>& waiting() const noexcept { return waiting_; }
  std::size_t waitingCount() const noexcept { return waiting_.size(); }
  std::optional<std::string> waitingText() const;

 private:
  std::optional<Prompt> current_;
  std::vector<Prompt> waiting_;  // oldest first; empty whenever current_ is
};

}  // namespace Kestrel
