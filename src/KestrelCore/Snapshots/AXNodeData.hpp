#pragma once
// One accessibility element of a Mac app, as the host's element reader copied
// it, with its subtree. The reader belongs to the host; the library only
// receives these copies (bounded by AXReadPolicy) and turns them into UI
// snapshots (AXSnapshotBuilder).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"

namespace Kestrel {

struct AXNodeData {
  // The subrole of a password field, whose value must never be shown.
  static constexpr std::string_view secureTextFieldSubrole = "AXSecureTextField";

  std::string role;  // e.g. "AXButton"
  std::optional<std::string> subrole;
  std::optional<std::string> title;
  // Read only where AXReadPolicy::mayReadValue allows it.
  std::optional<std::string> value;
  std::optional<std::string> label;  // the accessibility description
  std::optional<std::string> placeholder;
  std::optional<std::string> identifier;
  std::optional<std::string> domID;
  std::vector<std::string> domClasses;  // in document order
  // A link's target, or the address of a web area or document.
  std::optional<std::string> url;
  std::optional<Rect> frame;  // screen coordinates
  std::optional<bool> enabled;
  std::optional<bool> focused;
  std::optional<bool> selected;
  std::vector<AXNodeData> children;  // in the reader's order

  bool isSecureTextField() const { return subrole && *subrole == secureTextFieldSubrole; }

  bool operator==(const AXNodeData&) const = default;
};

}  // namespace Kestrel
