/*
 * Takes URL reference text apart by peeling off pieces in a fixed order: fragment, then query,
 * then scheme, then authority, leaving the path. Each piece is kept percent-encoded, and string()
 * writes the pieces back in the same order. One compile-time character-class table drives both
 * checks. It is used to reject text a URL cannot hold, and to decide which bytes the encoders
 * keep. The query helpers split the query on "&" and "=" and join it again; the decoded forms go
 * through percentDecoded and the encoders.
 */
#include "KestrelProtocol/Support/URLComponents.hpp"

#include <array>

namespace Kestrel {
namespace {

// Each class is a single bit, so one mask can test several classes at once. A character with no
// class (0) is one no URL may hold.
enum CharClass : std::uint8_t {
  unreserved = 1,  // ALPHA DIGIT - . _ ~
  subDelim = 2,    // ! $ & ' ( ) * + , ; =
  genDelim = 4,    // : / ? # [ ] @
  percent = 8,     // %
};

// Runs at compile time. Any byte not listed keeps class 0: controls, space, every byte from 0x80
// up, and characters such as '<', '"' and '\\'.
constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[c] = unreserved;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = unreserved;
  for (int c = '0'; c <= '9'; ++c) table[c] = unreserved;
  for (char c : std::string_view("-._~")) table[static_cast<unsigned char>(c)] = unreserved;
  for (char c : std::string_view("!$&'()*+,;=")) table[static_cast<unsigned char>(c)] = subDelim;
  for (char c : std::string_view(":/?#[]@")) table[static_cast<unsigned char>(c)] = genDelim;
  table['%'] = percent;
  return table;
}

constexpr std::array<std::uint8_t, 256> classes = makeClasses();

bool is(char c, std::uint8_t mask) { return (classes[static_cast<unsigned char>(c)] & mask) != 0; }

// -1 marks a byte that is not a hex digit; callers only test for < 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every character of `part` is unreserved, a percent escape, a
// sub-delimiter or one of `extra`. Escapes were checked for the whole text.
bool holdsOnly(std::string_view part, std::string_view extra) {
  for (char c : part) {
    if (is(c, unreserved | subDelim | percent)) continue;
    if (extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The RFC 3986 scheme form is a letter followed by letters, digits, "+", "-" or ".". For example
// "svn+ssh" passes, while "1http" and the empty text fail.
bool isScheme(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (char c : text.substr(1)) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The host and port after the user information.
bool parseHostPort(std::string_view text, URLComponents& url) {
  std::string_view host = text;
  std::optional<std::string_view> port;
  // A bracketed literal keeps its brackets in the host. Its colons are not taken as the port
  // separator.
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(0, close + 1);
    const std::string_view inside = host.substr(1, host.size() - 2);
    // IPv6 and future literals: hex digits, dots and colons, or "v" forms
    // made of unreserved characters, sub-delimiters and colons.
    if (inside.empty() || inside.find('%') != std::string_view::npos || !holdsOnly(inside, ":")) return false;
    // After "]" there may be nothing or ":port". For example "[::1]x" fails.
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
    }
  } else {
    // Outside brackets the first ':' splits host from port. A second ':' lands in the port, where
    // the digit check rejects it.
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      host = text.substr(0, colon);
      port = text.substr(colon + 1);
    }
    // The host may hold no gen-delimiter, so a stray "[", "]" or "@" fails here.
    if (!holdsOnly(host, "")) return false;
  }
  url.host = std::string(host);
  if (port && !port->empty()) {
    // The limit is checked after each digit, so the value never wraps. For example "65536" fails
    // and "0080" gives 80.
    std::uint32_t value = 0;
    for (char c : *port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      if (value > 65535) return false;
    }
    url.port = static_cast<std::uint16_t>(value);
  }
  return true;
}

// Every byte for which `keep` is false as "%" and two upper-case hex digits.
template <class Keep>
std::string encodedKeeping(std::string_view text, Keep keep) {
  // Upper-case hex digits; a space, for example, becomes "%20".
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (keep(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0xF];
    }
  }
  return out;
}

// Keeps unreserved characters, ":", "@", "/", "?" and the sub-delimiters except "&", "+" and, in
// names only, "=". So "a=b" encodes to "a%3Db" as a name but stays as it is as a value.
std::string encoded(std::string_view text, bool isName) {
  return encodedKeeping(text, [isName](char c) {
    return is(c, unreserved) || (is(c, subDelim) && c != '&' && c != '+' && (c != '=' || !isName)) || c == ':' ||
           c == '@' || c == '/' || c == '?';
  });
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
  // The whole text is checked before any splitting: any class-0 byte, or a '%' not followed by two
  // hex digits (e.g. "%4" at the end or "%zz"), gives no URL.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (classes[static_cast<unsigned char>(c)] == 0) return std::nullopt;
    if (c == '%' && (i + 2 >= text.size() || hexValue(text[i + 1]) < 0 || hexValue(text[i + 2]) < 0)) {
      return std::nullopt;
    }
  }

  URLComponents url;
  std::string_view rest = text;
  // The fragment is split off first, at the first '#', so a '?' after it stays in the fragment.
  // For example "a#b?c" gives fragment "b?c" and no query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (!holdsOnly(fragment, ":@/?")) return std::nullopt;
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  // The query runs from the first '?' of what is left before the fragment.
  if (const std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
    const std::string_view query = rest.substr(mark + 1);
    if (!holdsOnly(query, ":@/?")) return std::nullopt;
    url.query = std::string(query);
    rest = rest.substr(0, mark);
  }

  // A ":" before any "/" ends the scheme; a relative reference cannot hold
  // one in its first segment, so anything else there is no URL.
  const std::size_t colon = rest.find(':');
  // With no '/' at all, find gives npos, so any ':' counts. For example "mailto:x@y" gets scheme
  // "mailto", while "./a:b" gets none.
  if (colon != std::string_view::npos && colon < rest.find('/')) {
    const std::string_view scheme = rest.substr(0, colon);
    if (!isScheme(scheme)) return std::nullopt;
    url.scheme = std::string(scheme);
    rest = rest.substr(colon + 1);
  }

  // The authority runs from "//" up to the next "/" or the end; the path keeps that "/".
  if (rest.starts_with("//")) {
    rest = rest.substr(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (const std::size_t at = authority.find('@'); at != std::string_view::npos) {
      const std::string_view userInfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      if (!holdsOnly(userInfo, ":")) return std::nullopt;
      // The user is set whenever there is an '@', and the password only when the user information
      // holds a ':'. For example "//:pw@h" gives an empty user and password "pw".
      const std::size_t split = userInfo.find(':');
      url.user = std::string(userInfo.substr(0, split));
      if (split != std::string_view::npos) url.password = std::string(userInfo.substr(split + 1));
    }
    // A second "@" is left in the host, which cannot hold it.
    if (!parseHostPort(authority, url)) return std::nullopt;
  }

  // '?' and '#' were already removed, so this rejects brackets and any other gen-delimiter in the
  // path.
  if (!holdsOnly(rest, ":@/")) return std::nullopt;
  url.path = std::string(rest);
  return url;
}

std::vector<URLComponents::QueryItem> URLComponents::percentEncodedQueryItems() const {
  std::vector<QueryItem> items;
  if (!query || query->empty()) return items;
  std::string_view rest = *query;
  while (true) {
    // Each piece splits on its first '='. So "a=b=c" gives name "a" and value "b=c", and "a&"
    // gives "a" plus an empty name with no value.
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      items.push_back({std::string(piece), std::nullopt});
    } else {
      items.push_back({std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1))});
    }
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return items;
}

std::vector<URLComponents::QueryItem> URLComponents::queryItems() const {
  std::vector<QueryItem> items = percentEncodedQueryItems();
  for (QueryItem& item : items) {
    item.name = percentDecoded(item.name);
    if (item.value) item.value = percentDecoded(*item.value);
  }
  return items;
}

// An item without a value writes only its name; an empty value writes "name=". Texts are not
// encoded, so a name holding "&" or "=" reads back as different items.
void URLComponents::setPercentEncodedQueryItems(const std::vector<QueryItem>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += '&';
    out += items[i].name;
    if (items[i].value) {
      out += '=';
      out += *items[i].value;
    }
  }
  query = std::move(out);
}

// Names get their "=" encoded and both parts get "&", "+", "#" and "%" encoded. Each piece
// therefore splits back at the right "&" and "=", and queryItems() returns these items unchanged.
void URLComponents::setQueryItems(const std::vector<QueryItem>& items) {
  std::vector<QueryItem> encodedItems;
  encodedItems.reserve(items.size());
  for (const QueryItem& item : items) {
    encodedItems.push_back(
        {encodedQueryName(item.name), item.value ? std::optional(encodedQueryValue(*item.value)) : std::nullopt});
  }
  setPercentEncodedQueryItems(encodedItems);
}

std::string URLComponents::string() const {
  std::string out;
  if (scheme) {
    out += *scheme;
    out += ':';
  }
  // An authority is written whenever any part of it is present, including an empty host.
  const bool hasAuthority = host || user || password || port;
  if (hasAuthority) {
    out += "//";
    // The "@" is written whenever a user or password is present, so "//@h" with its empty user
    // rebuilds unchanged.
    if (user || password) {
      out += user.value_or("");
      if (password) {
        out += ':';
        out += *password;
      }
      out += '@';
    }
    out += host.value_or("");
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
    if (!path.empty() && path.front() != '/') out += '/';
  }
  out += path;
  if (query) {
    out += '?';
    out += *query;
  }
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

// A '%' without two hex digits after it is kept as it stands, e.g. "100%". The decoded bytes need
// not form valid UTF-8.
std::string URLComponents::percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string URLComponents::encodedQueryName(std::string_view text) { return encoded(text, true); }

std::string URLComponents::encodedQueryValue(std::string_view text) { return encoded(text, false); }

// Only A-Z, a-z, 0-9 and "-", ".", "_", "~" are kept.
std::string URLComponents::encodedUnreserved(std::string_view text) {
  return encodedKeeping(text, [](char c) { return is(c, unreserved); });
}

}  // namespace Kestrel
