#pragma once
// The one JSON writer of typed documents. Its rules: "/" is written plain
// unless the slash-escaping form is asked for, non-finite numbers and dates
// outside the years 0000-9999 have no form (the whole encode fails), text is
// always valid UTF-8 (invalid bytes become U+FFFD), and pretty output indents
// one member per line. Callers that want sorted keys write members in sorted
// order; `sortsKeys` tells them to.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct JSONWriterOptions {
  bool pretty = false;        // indented, keys sorted at every depth
  bool escapeSlashes = false;  // "/" written as "\/"
  // Dates as numbers: seconds since 2001-01-01 00:00:00 UTC with their
  // fraction, for files only this system reads back.
  bool datesAsReferenceSeconds = false;
};

class JSONWriter {
 public:
  explicit JSONWriter(JSONWriterOptions options = {});

  bool sortsKeys() const noexcept { return options_.pretty; }
  const JSONWriterOptions& options() const noexcept { return options_; }

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);

  void string(std::string_view text);
  void integer(std::int64_t value);
  void unsignedInteger(std::uint64_t value);
  // Throws EncodingError for NaN and infinities.
  void number(double value);
  void boolean(bool value);
  void null();
  // Throws EncodingError for dates outside the years 0000 to 9999.
  void date(Date value);

  std::string take();
  const std::string& text() const noexcept { return out_; }

 private:
  void beforeValue();
  void newline();
  void close(char bracket);
  void writeQuoted(std::string_view text);

  JSONWriterOptions options_;
  std::string out_;
  // One entry per open container: whether it has a member yet.
  std::vector<bool> hasMembers_;
  bool afterKey_ = false;
};

}  // namespace Kestrel
