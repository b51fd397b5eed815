#pragma once

#include <string>

namespace kestrel::UUID {

// A random (version 4) UUID from the secure random source, in its usual
// upper-case text form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string random();

}  // namespace kestrel::UUID
