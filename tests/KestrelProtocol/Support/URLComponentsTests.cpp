/*
 * Checks that URLComponents::parse splits URL text into optional scheme, user, password, host,
 * port, path, query and fragment fields, that string() rebuilds the parsed text byte for byte, and
 * that text with characters or structure a URL cannot hold yields std::nullopt. Query items are
 * read through queryItems(), which percent-decodes, and through percentEncodedQueryItems(), which
 * does not. setQueryItems() encodes on the way in, and a seeded random round trip checks that any
 * bytes set come back after string() and a new parse. Fields can also be assigned directly before
 * string(), which then supplies the separators they need.
 */
#include "KestrelProtocol/Support/URLComponents.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace Kestrel::URLComponentsTests {
namespace {

using Item = URLComponents::QueryItem;

TEST(URLComponents, ParsesEveryComponentAndRebuildsTheSameText) {
  // Escapes stay encoded in every field: user and password keep %20 and %40, the path keeps %2F
  // instead of treating it as a separator, and the fragment may itself hold / and ?.
  const std::string text = "https://us%20er:p%40ss:w@api.example.com:8443/v1/a%2Fb;x?q=1&flag&empty=#top/?x";
  const std::optional<URLComponents> url = URLComponents::parse(text);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->user, "us%20er");
  EXPECT_EQ(url->password, "p%40ss:w");  // only the first ":" splits
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path, "/v1/a%2Fb;x");
  EXPECT_EQ(url->query, "q=1&flag&empty=");
  EXPECT_EQ(url->fragment, "top/?x");
  EXPECT_EQ(url->string(), text);

  // Each text probes an edge of the grammar: empty input, relative references, a scheme with no
  // authority, an empty host, bracketed IP literals, empty user and password, an empty query and
  // empty query pieces. All must parse and rebuild identically.
  const std::vector<std::string> roundTrips = {
      "",
      "/settings/profile?tab=2",
      "ProfileView",
      "?",
      "#",
      "//cdn.example.com/x.js",
      "mailto:someone@example.com",
      "urn:isbn:0451450523",
      "file:///tmp/a.txt",
      "http://[::1]:8080/",
      "http://[v1.fe80::a+en1]/",
      "http://:@host/",
      "http://@host",
      "http://host?",
      "http://host/?a=1&&b=2&",
      "myapp://deep/link?x=1#frag",
      "a/b:c",
  };
  // The text is streamed into each assertion so a failing entry is named in the output.
  for (const std::string& t : roundTrips) {
    const auto parsed = URLComponents::parse(t);
    ASSERT_TRUE(parsed) << t;
    EXPECT_EQ(parsed->string(), t);
  }
}

TEST(URLComponents, PresentButEmptyPartsDifferFromAbsentOnes) {
  const auto withEmptyPassword = URLComponents::parse("http://user:@host");
  const auto withoutPassword = URLComponents::parse("http://user@host");
  const auto noUser = URLComponents::parse("http://host");
  ASSERT_TRUE(withEmptyPassword && withoutPassword && noUser);
  // user:@ gives a present but empty password while user@ gives nullopt, which is what lets
  // string() write the ':' back only in the first case.
  EXPECT_EQ(withEmptyPassword->password, "");
  EXPECT_EQ(withoutPassword->password, std::nullopt);
  EXPECT_EQ(withoutPassword->user, "user");
  EXPECT_EQ(noUser->user, std::nullopt);

  const auto emptyQuery = URLComponents::parse("http://h/p?");
  const auto noQuery = URLComponents::parse("http://h/p");
  ASSERT_TRUE(emptyQuery && noQuery);
  EXPECT_EQ(emptyQuery->query, "");
  EXPECT_EQ(noQuery->query, std::nullopt);
  // An empty query and an absent one both yield no items, unlike the present-but-empty fields
  // above.
  EXPECT_TRUE(emptyQuery->queryItems().empty());
  EXPECT_TRUE(noQuery->queryItems().empty());

  // An empty port reads as none; an authority with an empty host is kept.
  const auto emptyPort = URLComponents::parse("http://h:/x");
  ASSERT_TRUE(emptyPort);
  EXPECT_EQ(emptyPort->port, std::nullopt);
  // The empty port is dropped rather than kept, so this is one input that string() does not
  // reproduce: the ':' after h disappears.
  EXPECT_EQ(emptyPort->string(), "http://h/x");
  const auto file = URLComponents::parse("file:///etc");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host, "");
  EXPECT_EQ(file->path, "/etc");
}

// Failure is reported only as nullopt; a partial result for any of these entries fails the test.
TEST(URLComponents, RefusesWhatAURLCannotHold) {
  const std::vector<std::string> bad = {
      "http://exa mple.com",  // space
      "http://host/a b",
      " http://host",
      "http://host/\t",
      std::string("http://host/\0", 13),
      "http://h\xC3\xA9te.fr/",  // non-ASCII
      "http://host/<script>",
      "http://host/a\\b",
      "http://host/{x}",
      "http://host/a|b",
      "http://host/^",
      "http://host/`",
      "http://host/\"q\"",
      "http://host/%",  // broken escapes
      "http://host/%4",
      "http://host/%zz",
      "http://host/?q=%G1",
      "1http://host",  // no scheme before the ":"
      ":nothing",
      "a b:c",
      "http://a@b@c/",  // two "@"
      "http://[::1/",   // stray brackets
      "http://[::1]x/",
      "http://h[1]/",
      "http://[]/",
      "http://host/[x]",
      "http://host:port/",  // ports
      "http://host:-1/",
      "http://host:65536/",
      "http://host:99999999999999999999/",
      "http://host:1:2/",
      "http://host/#a#b",  // a second "#"
      "http://us[er@host/",
  };
  for (const std::string& text : bad) EXPECT_EQ(URLComponents::parse(text), std::nullopt) << text;
  // 65535 is accepted while 65536 above is refused, pinning the port bound from both sides; the ->
  // assumes this parse succeeds.
  EXPECT_EQ(URLComponents::parse("http://host:65535/")->port, 65535);
}

TEST(URLComponents, QueryItemsSplitOnAmpersandsAndTheFirstEquals) {
  // Pieces split on every &, so && yields a nameless item with no value; each piece splits at its
  // first = only, so e=x=y keeps x=y as its value; flag without = has no value while empty= has an
  // empty one. Names and values are then percent-decoded, and + stays a literal plus rather than
  // becoming a space.
  const auto url = URLComponents::parse("/p?a=1&flag&empty=&=v&&e=x=y&n%20ame=va%26l%2Bue+1&%C3%A9=%E2%82%AC");
  ASSERT_TRUE(url);
  const std::vector<Item> expected = {
      {"a", "1"},         {"flag", std::nullopt}, {"empty", ""},          {"", "v"},
      {"", std::nullopt}, {"e", "x=y"},           {"n ame", "va&l+ue+1"}, {"\xC3\xA9", "\xE2\x82\xAC"},
  };
  EXPECT_EQ(url->queryItems(), expected);
  // Index 6 is the n%20ame piece; the encoded accessor gives the same split with the escapes left
  // in place.
  EXPECT_EQ(url->percentEncodedQueryItems()[6], (Item{"n%20ame", "va%26l%2Bue+1"}));
}

TEST(URLComponents, SettingItemsEncodesWhatTheyCannotHoldAndReadsBackTheSame) {
  URLComponents url = *URLComponents::parse("https://h/p#f");
  // &, =, +, #, % and space would change the split or the decoding, so they come out as %26, %3D,
  // %2B, %23, %25 and %20. An = inside a value stays literal because only the first = splits,
  // while one in a name is escaped. Characters such as / : @ ? ! $ ' ( ) * , ; are written as they
  // are, and non-ASCII bytes are escaped one byte at a time.
  url.setQueryItems({{"a&b=c", "x&y=z+#%"},
                     {"sp ace", std::nullopt},
                     {"ok", "/a:b@c?d!$'()*,;"},
                     {"\xE2\x80\xB9", "\xE2\x80\xB9m\xE2\x80\xBA"}});
  EXPECT_EQ(url.string(),
            "https://h/p?a%26b%3Dc=x%26y=z%2B%23%25&sp%20ace&ok=/a:b@c?d!$'()*,;&%E2%80%B9=%E2%80%B9m%E2%80%BA#f");
  // An empty list leaves a present but empty query, so the ? remains before the fragment.
  url.setQueryItems({});
  EXPECT_EQ(url.string(), "https://h/p?#f");

  // Whatever bytes go in come back out after a trip through the text.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<Item> items;
    // One to four items, each name and value zero to seven arbitrary bytes, NUL and non-ASCII
    // included; about one value in three is absent.
    const int count = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < count; ++i) {
      std::string name, value;
      for (int k = static_cast<int>(random() % 8); k > 0; --k) name += static_cast<char>(random() % 256);
      for (int k = static_cast<int>(random() % 8); k > 0; --k) value += static_cast<char>(random() % 256);
      items.push_back({name, random() % 3 == 0 ? std::nullopt : std::optional(value)});
    }
    // A lone nameless item without value is the empty query, which holds
    // no items.
    if (items.size() == 1 && items[0].name.empty() && !items[0].value) items[0].value = "";
    URLComponents built = *URLComponents::parse("http://h/");
    built.setQueryItems(items);
    // Reparsing shows the encoded text is valid URL text, and comparing the decoded items shows
    // that no byte was lost or reinterpreted.
    const auto reparsed = URLComponents::parse(built.string());
    ASSERT_TRUE(reparsed) << built.string();
    EXPECT_EQ(reparsed->queryItems(), items) << built.string();
  }
}

TEST(URLComponents, RebuildingPutsASlashBetweenAuthorityAndPath) {
  // A default URLComponents has no scheme, so string() writes only the authority's //. The path
  // "a/b" lacks a leading slash and string() inserts one after the host.
  URLComponents url;
  url.host = "h";
  url.path = "a/b";
  EXPECT_EQ(url.string(), "//h/a/b");
  url.scheme = "https";
  // A password with no user still makes string() write the ':' and '@', leaving an empty user
  // before them.
  url.password = "redacted";
  EXPECT_EQ(url.string(), "https://:redacted@h/a/b");
}

}  // namespace
}  // namespace Kestrel::URLComponentsTests
