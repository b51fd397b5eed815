/*
 * Gives the tests folder and the program path from values the build defines when it compiles this
 * source.
 */
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::TestSupport {

const std::string& testsFolder() {
  static const std::string folder = KESTREL_TESTS_FOLDER;
  return folder;
}

std::string testsFile(const std::string& relativePath) { return testsFolder() + "/" + relativePath; }

const char* quiboMcpProgram() { return QUIBO_MCP_PROGRAM; }

}  // namespace Kestrel::TestSupport
