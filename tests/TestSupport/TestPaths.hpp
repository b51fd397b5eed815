#pragma once
// Where the tests find their data and the built program. The paths are
// compiled into one small source so that every other test source is the same
// in any clone, and a compiler cache shared between clones serves it.

#include <string>

namespace Kestrel::TestSupport {

// The tests/ folder of the source tree, without a trailing "/".
const std::string& testsFolder();

// A file under tests/, by its path relative to that folder.
std::string testsFile(const std::string& relativePath);

// The quibo-mcp program of this build.
const char* quiboMcpProgram();

}  // namespace Kestrel::TestSupport
