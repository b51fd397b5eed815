// Text bound for the public bug report: a Doctor row's title, say. The text
// runs to the first NUL, and each NUL after it starts a phone's name.
// Scrubbing never fails, and valid text stays valid.

#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelCore/BugReport/BugReport.hpp"
#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(BugReportScrub) {
  using namespace Kestrel;
  const std::size_t end = std::min(data.find('\0'), data.size());
  const std::string_view text = data.substr(0, end);
  DoctorFacts facts;
  for (std::size_t start = end; start < data.size();) {
    const std::size_t next = std::min(data.find('\0', start + 1), data.size());
    facts.connectedDevices.push_back({std::string(data.substr(start + 1, next - start - 1)), "ios", "1", 0});
    start = next;
  }
  const std::string scrubbed = BugReport::scrubbed(text, facts);
  if (UnicodeText::isValidUTF8(text) && !UnicodeText::isValidUTF8(scrubbed)) Fuzz::fail("scrubbing made text invalid");
}
