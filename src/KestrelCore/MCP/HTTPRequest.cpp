/*
 * Frames one HTTP/1.1 request out of the raw bytes received so far, and writes a response. A
 * request is split at its first CR LF CR LF. The head is scrubbed to valid UTF-8 and split into CR
 * LF lines. The request line splits into space-separated words, and each header line splits at its
 * first colon. `isOversized` and `parse` both reread the whole buffer each time, so a host can
 * call them after every read without keeping state. `decimalInteger` is the one Content-Length
 * parser both use.
 */
#include "KestrelCore/MCP/HTTPRequest.hpp"

#include <limits>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view headEnd = "\r\n\r\n";
constexpr std::string_view lineBreak = "\r\n";

// The pieces between CR LF pairs; a lone CR or LF stays inside its line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  // Always returns at least one piece: "" gives [""], and "a\r\nb\r\n" gives ["a", "b", ""].
  while (true) {
    const std::size_t end = text.find(lineBreak);
    out.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return out;
    text = text.substr(end + lineBreak.size());
  }
}

// Splits on single spaces and drops empty pieces, so "GET  /mcp HTTP/1.1" gives three words; tabs
// stay inside words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < line.size()) {
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    if (end > start) out.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

std::optional<std::int64_t> HTTPRequest::decimalInteger(std::string_view text) noexcept {
  bool negative = false;
  // A sign with nothing after it is rejected by the empty check below, like an empty text.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude may reach 2^63 for the most negative value.
  constexpr std::uint64_t positiveLimit = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t limit = negative ? positiveLimit + 1 : positiveLimit;
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying if the next digit would pass the limit. With limit
    // 9223372036854775807 and magnitude 922337203685477580, digit 7 passes, since (limit-7)/10
    // equals the magnitude. Digit 8 fails, because (limit-8)/10 is 922337203685477579.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // 2^63 has no positive int64 form to negate, so the minimum is returned directly.
  if (magnitude == positiveLimit + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

bool HTTPRequest::isOversized(std::string_view received) {
  const std::size_t end = received.find(headEnd);
  // Before the blank line arrives only the head limit can be judged: more than 16384 bytes with no
  // end can never fit.
  if (end == std::string_view::npos) return received.size() > maxHeadBytes;
  if (end > maxHeadBytes) return true;

  // Every Content-Length line counts, so that a repeated header cannot hide
  // a size that is out of bounds.
  const std::string head = UnicodeText::lowercased(UnicodeText::scrubbedUTF8(received.substr(0, end)));
  constexpr std::string_view contentLength = "content-length:";
  for (const std::string_view line : lines(head)) {
    if (!line.starts_with(contentLength)) continue;
    const std::optional<std::int64_t> length =
        decimalInteger(UnicodeText::trimmedWhiteSpace(line.substr(contentLength.size())));
    // A value that is not a decimal integer, e.g. "12abc", counts as oversized here, while parse
    // treats it as no body.
    if (!length || *length < 0 || static_cast<std::uint64_t>(*length) > maxBodyBytes) return true;
  }

  // Counts the bytes already past the head, so a body that keeps arriving is capped whatever
  // length it declared.
  return received.size() - end - headEnd.size() > maxBodyBytes;
}

std::optional<HTTPRequest> HTTPRequest::parse(std::string_view received) {
  const std::size_t end = received.find(headEnd);
  if (end == std::string_view::npos) return std::nullopt;

  const std::string head = UnicodeText::scrubbedUTF8(received.substr(0, end));
  const std::vector<std::string_view> headLines = lines(head);
  // lines always yields at least one piece, so front() has an element to read.
  const std::vector<std::string_view> requestLine = words(headLines.front());
  if (requestLine.size() < 2) return std::nullopt;

  HTTPRequest request;
  request.method = std::string(requestLine[0]);
  request.path = std::string(requestLine[1]);
  // Lines without a colon are skipped; a repeated name overwrites the earlier value.
  for (std::size_t i = 1; i < headLines.size(); ++i) {
    const std::string_view line = headLines[i];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.insert_or_assign(UnicodeText::lowercased(line.substr(0, colon)),
                                     std::string(UnicodeText::trimmedWhiteSpace(line.substr(colon + 1))));
  }

  std::uint64_t length = 0;
  if (const auto header = request.headers.find("content-length"); header != request.headers.end()) {
    const std::optional<std::int64_t> declared = decimalInteger(header->second);
    // Zero, negative, unparseable or absent lengths all mean no body.
    if (declared && *declared > 0) length = static_cast<std::uint64_t>(*declared);
  }
  const std::string_view rest = received.substr(end + headEnd.size());
  // Waits for the whole body; bytes beyond the declared length are ignored.
  if (rest.size() < length) return std::nullopt;
  request.body = std::string(rest.substr(0, length));
  return request;
}

std::string_view HTTPRequest::reasonPhrase(int status) noexcept {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 421: return "Misdirected Request";
    default: return "OK";
  }
}

std::string HTTPRequest::response(int status, std::string_view body, std::string_view contentType,
                                  const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
  std::string out;
  // 128 bytes leaves room for the status line and fixed headers; extra headers may make the string
  // grow.
  out.reserve(128 + body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(status);
  out += ' ';
  out += reasonPhrase(status);
  out += "\r\nContent-Type: ";
  out += contentType;
  out += "\r\nContent-Length: ";
  // Content-Length is always taken from the body passed in, so callers never supply it.
  out += std::to_string(body.size());
  out += "\r\nConnection: close\r\n";
  for (const auto& [name, value] : extraHeaders) {
    out += name;
    out += ": ";
    out += value;
    out += lineBreak;
  }
  out += lineBreak;
  out += body;
  return out;
}

}  // namespace Kestrel
