// URLs from network records, redacted before they reach an agent.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(RedactURL) {
  static const Kestrel::Redactor redactor;
  const std::string redacted = redactor.redactURL(data);
  if (!Kestrel::UnicodeText::isValidUTF8(redacted) && Kestrel::UnicodeText::isValidUTF8(data)) {
    Kestrel::Fuzz::fail("redaction made text invalid");
  }
}
