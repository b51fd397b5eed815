#pragma once
// Notices when the person has typed "//quibo", whatever the case and with
// spaces between the characters, fed keystroke by keystroke or in pieces.

#include <deque>
#include <string>
#include <string_view>

namespace Kestrel {

class EasterEggMatcher {
 public:
  static constexpr std::string_view phrase = "//quibo";

  // True when these characters complete the phrase; the next match needs the
  // whole phrase typed again.
  bool feed(std::string_view typed);

  bool operator==(const EasterEggMatcher&) const = default;

 private:
  // The last characters fed (at most the phrase's length), spaces left out.
  std::deque<std::string> buffer;
};

}  // namespace Kestrel
