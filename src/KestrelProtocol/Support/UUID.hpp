#pragma once

#include <string>
#include <string_view>

namespace Kestrel::UUID {

// A random (version 4) UUID from the secure random source, in its usual
// upper-case text form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
std::string random();

// The 36-character 8-4-4-4-12 hexadecimal text form, in either case.
bool isText(std::string_view text);
// Exactly the form random() gives: upper-case hexadecimal with the version 4
// and RFC 4122 variant digits, so a name ending in one is told from a name
// someone typed.
bool isRandomText(std::string_view text);

}  // namespace Kestrel::UUID
