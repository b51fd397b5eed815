#pragma once
// The current user's home folder, as the platform reports it to this process.

#include <string>

namespace Kestrel {

// $HOME when it is set and not empty, else the home folder of the current
// user's password entry, else "/".
std::string homeDirectory();

}  // namespace Kestrel
