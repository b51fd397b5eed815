// One line an agent writes to standard input, handled as the program does:
// a request, a notification or a batch. Every reply is valid UTF-8 JSON and
// nothing is written outside the home folder.

#include "FuzzTarget.hpp"
#include "MCPFixture.hpp"

KESTREL_FUZZ_TARGET(MCPRequest) {
  auto& fixture = Kestrel::Fuzz::MCPFixture::shared();
  fixture.checkReply(fixture.handler().handle(data, std::nullopt));
}
