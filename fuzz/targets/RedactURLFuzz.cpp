// URLs from network records, redacted before they reach an agent.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(RedactURL) {
  static const kestrel::Redactor redactor;
  const std::string redacted = redactor.redactURL(data);
  if (!kestrel::UnicodeText::isValidUTF8(redacted) && kestrel::UnicodeText::isValidUTF8(data)) {
    kestrel::Fuzz::fail("redaction made text invalid");
  }
}
