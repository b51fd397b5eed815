/*
 * Decides whose value an accessibility reader may copy: only roles in a fixed set, and never an
 * element with the password-field subrole, whatever its role.
 */
#include "KestrelCore/Snapshots/AXReadPolicy.hpp"

#include "KestrelCore/Snapshots/AXNodeData.hpp"

namespace Kestrel::AXReadPolicy {

const std::set<std::string, std::less<>>& valueRoles() {
  // Built once, on the first call; the transparent std::less<> lets contains() take a string_view
  // without building a std::string.
  static const std::set<std::string, std::less<>> roles = {
      "AXTextField",  "AXTextArea", "AXComboBox",  "AXSearchField",        "AXCheckBox",
      "AXRadioButton", "AXSwitch",  "AXSlider",    "AXProgressIndicator",  "AXStepper",
      "AXIncrementor", "AXPopUpButton", "AXStaticText", "AXHeading",       "AXTab",
      "AXDisclosureTriangle", "AXLevelIndicator", "AXValueIndicator", "AXMenuItem", "AXCell",
  };
  return roles;
}

bool mayReadValue(std::string_view role, const std::optional<std::string>& subrole) {
  if (subrole && *subrole == AXNodeData::secureTextFieldSubrole) return false;
  return valueRoles().contains(role);
}

}  // namespace Kestrel::AXReadPolicy
