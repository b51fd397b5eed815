#include "KestrelProtocol/Support/JSONWriter.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

constexpr std::uint64_t everyByte = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Whether any of the eight bytes of `word` is below `bound` (at most 128).
constexpr bool anyByteBelow(std::uint64_t word, std::uint64_t bound) {
  return ((word - everyByte * bound) & ~word & highBits) != 0;
}

constexpr bool anyByteIs(std::uint64_t word, unsigned char byte) { return anyByteBelow(word ^ (everyByte * byte), 1); }

// Whether a quoted string can copy these eight bytes as they stand: no
// control character, quote, backslash or byte beyond ASCII, and no "/" when
// slashes are escaped. Long texts (sealed frames' base64 above all) are
// mostly such words, and are copied eight bytes a step.
bool isPlainWord(const char* bytes, bool escapeSlashes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word & highBits) == 0 && !anyByteBelow(word, 0x20) && !anyByteIs(word, '"') && !anyByteIs(word, '\\') &&
         !(escapeSlashes && anyByteIs(word, '/'));
}

}  // namespace

JSONWriter::JSONWriter(JSONWriterOptions options) : options_(options) { out_.reserve(256); }

void JSONWriter::newline() {
  out_.push_back('\n');
  out_.append(hasMembers_.size() * 2, ' ');
}

void JSONWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMembers_.empty()) return;
  if (hasMembers_.back()) out_.push_back(',');
  hasMembers_.back() = true;
  if (options_.pretty) newline();
}

void JSONWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  hasMembers_.push_back(false);
}

void JSONWriter::close(char bracket) {
  const bool had = hasMembers_.back();
  hasMembers_.pop_back();
  if (had && options_.pretty) newline();
  out_.push_back(bracket);
}

void JSONWriter::endObject() { close('}'); }

void JSONWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  hasMembers_.push_back(false);
}

void JSONWriter::endArray() { close(']'); }

void JSONWriter::key(std::string_view name) {
  beforeValue();
  writeQuoted(name);
  out_.append(options_.pretty ? " : " : ":");
  afterKey_ = true;
}

void JSONWriter::string(std::string_view text) {
  beforeValue();
  writeQuoted(text);
}

void JSONWriter::integer(std::int64_t value) {
  beforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void JSONWriter::unsignedInteger(std::uint64_t value) {
  beforeValue();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
}

void JSONWriter::number(double value) {
  if (!std::isfinite(value)) {
    throw EncodingError(std::string("Unable to encode ") + (std::isnan(value) ? "NaN" : "an infinite number") +
                        " in JSON: the number has no JSON form.");
  }
  beforeValue();
  // Shortest text that reads back as the same double, with two exceptions
  // that would not: a negative zero keeps a fraction ("-0" reads as the
  // integer 0), and a whole number beyond every integer type is written with
  // an exponent (its plain digits would read as an integer too large): above
  // the largest unsigned one, or below the smallest signed one.
  if (value == 0 && std::signbit(value)) {
    out_.append("-0.0");
    return;
  }
  char buffer[32];
  const bool beyondIntegers = value >= 18446744073709551616.0 || value < -9223372036854775808.0;
  const auto format = beyondIntegers ? std::chars_format::scientific : std::chars_format{};
  const auto result = format == std::chars_format{} ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                                     : std::to_chars(buffer, buffer + sizeof buffer, value, format);
  out_.append(buffer, result.ptr);
}

void JSONWriter::boolean(bool value) {
  beforeValue();
  out_.append(value ? "true" : "false");
}

void JSONWriter::null() {
  beforeValue();
  out_.append("null");
}

void JSONWriter::date(Date value) {
  // Any other year would leave a document that never reads back.
  if (!value.hasTextForm()) {
    throw EncodingError("Unable to encode the date " + value.iso8601() +
                        " in JSON: only years 0000 to 9999 have a JSON form.");
  }
  if (options_.datesAsReferenceSeconds) {
    number(value.secondsSince2001());
    return;
  }
  string(value.iso8601());
}

std::string JSONWriter::take() {
  std::string result = std::move(out_);
  out_.clear();
  hasMembers_.clear();
  afterKey_ = false;
  return result;
}

void JSONWriter::writeQuoted(std::string_view text) {
  out_.push_back('"');
  std::size_t runStart = 0;
  std::size_t i = 0;
  auto flush = [&](std::size_t end) { out_.append(text.data() + runStart, end - runStart); };
  while (i < text.size()) {
    while (i + 8 <= text.size() && isPlainWord(text.data() + i, options_.escapeSlashes)) i += 8;
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t start = i;
      if (UnicodeText::nextCodePoint(text, i) == UnicodeText::replacementCharacter &&
          !(i - start == 3 && c == 0xEF)) {
        flush(start);
        out_.append("\xEF\xBF\xBD");
        runStart = i;
      }
      continue;
    }
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '/':
        if (options_.escapeSlashes) escape = "\\/";
        break;
      default: break;
    }
    if (escape != nullptr) {
      flush(i);
      out_.append(escape);
      runStart = ++i;
    } else if (c < 0x20) {
      flush(i);
      const char unicode[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
      out_.append(unicode, sizeof unicode);
      runStart = ++i;
    } else {
      ++i;
    }
  }
  flush(i);
  out_.push_back('"');
}

}  // namespace Kestrel
