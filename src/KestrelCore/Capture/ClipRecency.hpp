#pragma once
// When each clip source was last used, so that the review can preselect the
// clip from the source the user worked with most recently.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

class ClipRecency {
 public:
  // Records a use unless one at the same moment or later is known: uses that
  // arrive out of order never move a source back in time.
  void note(std::string sourceID, Date at);
  void forget(std::string_view sourceID);

  // The id used last; among equal dates the earlier in the list. The first
  // id when none has a recorded use; none for an empty list.
  std::optional<std::string> mostRecent(const std::vector<std::string>& among) const;

  const std::map<std::string, Date, std::less<>>& used() const { return used_; }

  bool operator==(const ClipRecency&) const = default;

 private:
  std::map<std::string, Date, std::less<>> used_;
};

}  // namespace Kestrel
