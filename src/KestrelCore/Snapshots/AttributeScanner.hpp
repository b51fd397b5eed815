#pragma once
// The attributes of a dump's tag, name="value", found by hand or by the
// pattern engine. Both readers' attribute patterns have the form
// (S R*)="([^"]*)", where S is a set of ASCII characters within R and
// neither holds "=" or a quote. So a name runs over R to its end and no
// shorter run is followed by "=": every start inside one run fails where the
// first one does, and once no quote closes a value nothing later can match.
// One pass finds what the pattern finds.

#include <cstddef>
#include <string_view>

#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel::AttributeScanner {

// `isStart(char)` tests S; `runEnd(text, from)` gives the end of the run of
// R that starts at `from`.
template <class IsStart, class RunEnd, class Visit>
void scan(std::string_view text, IsStart&& isStart, RunEnd&& runEnd, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (!isStart(text[at])) {
      ++at;
      continue;
    }
    const std::size_t nameEnd = runEnd(text, at + 1);
    if (nameEnd + 1 < text.size() && text[nameEnd] == '=' && text[nameEnd + 1] == '"') {
      const std::size_t close = text.find('"', nameEnd + 2);
      if (close == std::string_view::npos) return;
      visit(text.substr(at, nameEnd - at), text.substr(nameEnd + 2, close - nameEnd - 2));
      at = close + 1;
    } else {
      at = nameEnd;
    }
  }
}

// The same by the engine, from a matcher of the attribute pattern.
template <class Visit>
void match(icu::RegexMatcher& matcher, std::string_view text, Visit&& visit) {
  UTF8PatternSearch search(matcher, text);
  while (search.next()) visit(search.group(1).value_or(std::string_view()), search.group(2).value_or(std::string_view()));
}

}  // namespace Kestrel::AttributeScanner
