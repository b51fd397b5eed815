#pragma once
// One request of the loopback endpoint, read from the bytes a connection has
// delivered so far, and the writing of its response. The host owns the socket:
// after each read it asks `isOversized` whether to stop, then `parse` whether
// the request is complete. One request per connection, so every response
// closes it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrel {

struct HTTPRequest {
  // The first word of the request line, as received.
  std::string method;
  // The request target, query included, as received.
  std::string path;
  // Names lower-cased, values trimmed of white space; a repeated name keeps
  // its last value.
  std::map<std::string, std::string> headers;
  // Exactly Content-Length bytes; empty when that is absent, not a number or
  // not positive.
  std::string body;

  // The request line and header lines, without the blank line after them.
  static constexpr std::size_t maxHeadBytes = 16384;
  static constexpr std::size_t maxBodyBytes = 1048576;

  // True once the request can no longer fit the limits: a head that is
  // already too long, a Content-Length that is not a number, is negative or is
  // over the body limit, or more bytes after the head than the body limit.
  static bool isOversized(std::string_view received);

  // The request, or none while it is incomplete or its request line holds
  // fewer than two words.
  static std::optional<HTTPRequest> parse(std::string_view received);

  // The complete response: status line, Content-Type, Content-Length,
  // "Connection: close", the extra headers in the order given, a blank line
  // and the body.
  static std::string response(int status, std::string_view body, std::string_view contentType,
                              const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});

  // The status line's phrase; "OK" for a status the endpoint never sends.
  static std::string_view reasonPhrase(int status) noexcept;

  // A decimal integer: an optional "+" or "-", then ASCII digits only. None
  // for anything else, including a value beyond 64 bits, so that no header
  // can make a length wrap round.
  static std::optional<std::int64_t> decimalInteger(std::string_view text) noexcept;

  bool operator==(const HTTPRequest&) const = default;
};

}  // namespace Kestrel
