// The scrubber over any captured text: it never fails, and valid text stays
// valid.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Redactor/Redactor.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(RedactText) {
  static const Kestrel::Redactor redactor;
  const std::string once = redactor.redact(data);
  if (Kestrel::UnicodeText::isValidUTF8(data) && !Kestrel::UnicodeText::isValidUTF8(once)) {
    Kestrel::Fuzz::fail("redaction made text invalid");
  }
}
