#pragma once
// A URL reference taken apart into its RFC 3986 components, and put back
// together. Components are kept percent-encoded, exactly as they stand in the
// text, so that a parsed URL rebuilds to the same text; query items are read
// and written decoded through queryItems() and setQueryItems().

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

struct URLComponents {
  // One "&"-separated piece of the query; the value is absent when the piece
  // has no "=".
  struct QueryItem {
    std::string name;
    std::optional<std::string> value;

    bool operator==(const QueryItem&) const = default;
  };

  std::optional<std::string> scheme;
  // The authority. A URL has one when any of these is present; the user is
  // present (perhaps empty) whenever the authority holds an "@", the
  // password whenever the user information holds a ":".
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::string path;
  // Absent without "?", empty for a bare "?".
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // Absent when the text is no URL reference: characters a URL cannot hold
  // (white space, controls, non-ASCII, "<", "\" and the like), a "%" not
  // followed by two hex digits, an invalid scheme before the first ":", or a
  // malformed authority (two "@", stray brackets, a port that is not a
  // number up to 65535). An empty port ("host:") reads as no port.
  static std::optional<URLComponents> parse(std::string_view text);

  // The query split on "&" and each piece on its first "=", still
  // percent-encoded; empty when there is no query or it is empty.
  std::vector<QueryItem> percentEncodedQueryItems() const;
  // The same, decoded. Decoding takes "%XX" to its byte and leaves "+" alone.
  std::vector<QueryItem> queryItems() const;
  // Replaces the query by these items, joined with "&"; an empty list leaves
  // an empty query. The percent-encoded form takes the texts as they are;
  // the other encodes what a query item cannot hold as it is.
  void setPercentEncodedQueryItems(const std::vector<QueryItem>& items);
  void setQueryItems(const std::vector<QueryItem>& items);

  // The URL's text. A path that does not begin with "/" gets one when the
  // URL has an authority.
  std::string string() const;

  static std::string percentDecoded(std::string_view text);
  // Encodes every byte but the unreserved ones and the sub-delimiters,
  // ":", "@", "/" and "?" that a query value can hold as they are; "&", "+",
  // "#" and "%" are always encoded, "=" only in names.
  static std::string encodedQueryName(std::string_view text);
  static std::string encodedQueryValue(std::string_view text);
  // Encodes every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~), so the
  // text stays one item whatever part of a URL it goes into.
  static std::string encodedUnreserved(std::string_view text);

  bool operator==(const URLComponents&) const = default;
};

}  // namespace Kestrel
