#pragma once
// How the Doctor lists names to the person.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::DoctorText {

// The display names of the raw names, in their order, duplicates kept;
// raw names of no known agent are left out.
std::vector<std::string> agentDisplayNames(const std::vector<std::string>& rawNames);

// Joined with ", ".
std::string joined(const std::vector<std::string>& names);

}  // namespace Kestrel::DoctorText
