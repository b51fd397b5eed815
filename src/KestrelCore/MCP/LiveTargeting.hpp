#pragma once
// Which phone a live tool drives: the one the agent names with `target`, else
// the one pinned on the Mac, else the only usable one, else the phone of the
// newest ticket. When no single phone can be chosen, the agent gets a sentence
// saying why, with the ids it may pass. Nothing is kept between calls: every
// call resolves against the list the host gives at that moment.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KestrelCore/MCP/LiveDevice.hpp"

namespace Kestrel {

class TicketStore;

namespace LiveTargeting {

// The app identifier and device display name of the newest ticket.
struct TicketHint {
  std::optional<std::string> appID;
  std::optional<std::string> deviceName;

  bool operator==(const TicketHint&) const = default;
};

// How a device was chosen.
enum class How { named, pinned, ticket, only };
std::string_view rawValue(How how);
// No value for any other text.
std::optional<How> howFromRaw(std::string_view raw);

struct Outcome {
  // One phone is chosen.
  struct Device {
    LiveDevice device;
    How how = How::named;
    bool operator==(const Device&) const = default;
  };
  // No target, several usable phones, nothing decides.
  struct Ambiguous {
    std::vector<LiveDevice> candidates;
    bool operator==(const Ambiguous&) const = default;
  };
  // The target matches no phone.
  struct Unknown {
    std::string hint;
    std::vector<LiveDevice> connected;
    bool operator==(const Unknown&) const = default;
  };
  // The target matches more than one phone.
  struct Several {
    std::string hint;
    std::vector<LiveDevice> matches;
    bool operator==(const Several&) const = default;
  };
  // No phone is connected.
  struct None {
    bool operator==(const None&) const = default;
  };

  std::variant<Device, Ambiguous, Unknown, Several, None> value;

  bool operator==(const Outcome&) const = default;
};

// The devices a target names, in the host's order: by id prefix (for more
// than two characters), else by exact name, app, app identifier or label,
// else by any key containing it. Case and "#" marks in the target are ignored.
std::vector<LiveDevice> match(std::string_view target, const std::vector<LiveDevice>& devices);

// A blank target counts as none.
Outcome resolve(const std::optional<std::string>& target, const std::vector<LiveDevice>& devices,
                const std::optional<TicketHint>& ticket);

// The sentence for the agent who called `tool`; none when a device was chosen.
std::optional<std::string> refusal(const Outcome& outcome, std::string_view tool);

// The connected-phones paragraph of get_device: every device, then which one
// live control would drive without a target.
std::string describe(const std::vector<LiveDevice>& devices, const std::optional<TicketHint>& ticket);

// The "  - " line of each device, joined with line feeds.
std::string deviceList(const std::vector<LiveDevice>& devices);

// The hint from the store's newest ticket; none when there is no ticket or it
// cannot be loaded.
std::optional<TicketHint> ticketHint(TicketStore& store);


}  // namespace LiveTargeting
}  // namespace Kestrel
