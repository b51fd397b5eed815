#include "KestrelCore/Redactor/Redactor.hpp"
#include "TestSupport/LongInput.hpp"

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Kestrel::RedactorTests {
namespace {

using Options = Redactor::Options;

const std::string mask = "\u2039redacted\u203A";
const std::string card = "\u2039card\u203A";
const std::string email = "\u2039email\u203A";
const std::string phone = "\u2039phone\u203A";
const std::string dots = "\u2022\u2022\u2022\u2022";

struct Case {
  std::string input;
  std::string output;
};

void expectScrubs(const std::vector<Case>& cases, const Options& options = {}) {
  for (const Case& c : cases) EXPECT_EQ(Redactor::scrub(c.input, options), c.output) << c.input;
}

// --- The scrubber, pattern by pattern ------------------------------------------

TEST(RedactorScrub, TokensAreReplacedWhole) {
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4fwpM";
  expectScrubs({
      // The scheme word goes with the credential; the header name stays.
      {"Authorization: Bearer abcdef1234567890", "Authorization: " + mask},
      {"authorization: BEARER abc.def~ghi+j/k=", "authorization: " + mask},
      {"Proxy: Basic dXNlcjpwYXNz", "Proxy: " + mask},
      {"Bearer short", "Bearer short"},
      {"token " + jwt + " end", "token " + mask + " end"},
      {"eyJhbGciOi.eyJzdWIiOi.Sfl", "eyJhbGciOi.eyJzdWIiOi.Sfl"},          // last part too short
      {"xeyJhbGciOi.eyJzdWIiOi.SflKxw", "xeyJhbGciOi.eyJzdWIiOi.SflKxw"},  // not at a word's start
      {"key sk-proj-abcdefghijklmnop1234", "key " + mask},
      {"sk-ant-api03-abcdefghijklmnop", mask},
      {"rk-live-abcdefghi", "rk-live-abcdefghi"},    // 9 after the qualifier, 14 without it
      {"pk-abcdefghijklmno", "pk-abcdefghijklmno"},  // 15
      {"sk_live_0123456789abcdef", mask},
      {"whsec_abcdefghij12 rest", mask + " rest"},
      {"pk_test_short", "pk_test_short"},
      {"ghp_0123456789abcdefghijABCDEFGHIJ0123", mask},
      {"gho_0123456789abcdefghi", "gho_0123456789abcdefghi"},  // 19
      {"ghx_0123456789abcdefghijABCD", "ghx_0123456789abcdefghijABCD"},
      {"github_pat_11ABCDEFG0123456789_abcdefghij", mask},
      {"id AKIAIOSFODNN7EXAMPLE.", "id " + mask + "."},
      {"ASIAIOSFODNN7EXAMPLE", mask},
      {"AKIAIOSFODNN7EXAMPLEX", "AKIAIOSFODNN7EXAMPLEX"},  // 17 characters
      {"AKIAiosfodnn7example", "AKIAiosfodnn7example"},    // lower case
      {"xoxb-1234567890-abcdef", mask},
      {"xoxq-1234567890-abcdef", "xoxq-1234567890-abcdef"},
      {"AIza" + std::string(35, 'x'), mask},
      {"AIza" + std::string(34, 'x'), "AIza" + std::string(34, 'x')},
      {"AIza" + std::string(36, 'x'), "AIza" + std::string(36, 'x')},
      {"glpat-abcdefghij0123456789", mask},
  });
}

TEST(RedactorScrub, KeyValueSecretsKeepTheirKeyAndSeparator) {
  expectScrubs({
      {"user=bob&password=hunter2&remember=1", "user=bob&password=" + mask + "&remember=1"},
      {R"({"api_key": "abc123xyz", "name": "x"})", R"({"api_key": ")" + mask + R"(", "name": "x"})"},
      {"mytoken='q1w2e3'", "mytoken='" + mask + "'"},
      {"X-Session-Id: 42abc", "X-Session-Id: " + mask},
      {"client_secret = s3cr3t;next", "client_secret = " + mask + ";next"},
      {"PRIVATE-KEY:abc}", "PRIVATE-KEY:" + mask + "}"},
      {"sessionid=1,accessKey=2", "sessionid=" + mask + ",accessKey=" + mask},
      {"credential=a b", "credential=" + mask + " b"},
      {"tokens=5", "tokens=5"},                // the key must end in the word
      {"token =", "token ="},                  // no value
      {"\u00E9token=abc", "\u00E9token=abc"},  // no word starts at "token"
      {"x-token=abc", "x-token=" + mask},
  });
}

// JSON written inside a string, as apps print request bodies: the quotes
// are escaped, at any depth, and the escaping around the mask stays.
TEST(RedactorScrub, KeyValueSecretsInEscapedJSONKeepTheirEscaping) {
  expectScrubs({
      {R"({\"api_key\":\"Zq8vT3xWm2pLk9Rs\"})", R"({\"api_key\":\")" + mask + R"(\"})"},
      {R"(body={\"password\":\"hunter2hunter2\",\"user\":\"bob\"})",
       R"(body={\"password\":\")" + mask + R"(\",\"user\":\"bob\"})"},
      {R"({\\\"password\\\":\\\"hunter2hunter2\\\"})", R"({\\\"password\\\":\\\")" + mask + R"(\\\"})"},
      {R"(log: "{\"session_id\": \"abc123def456ghi\"}")", R"(log: "{\"session_id\": \")" + mask + R"(\"}")"},
      {R"(cfg={\'token\' = \'abc\'})", R"(cfg={\'token\' = \')" + mask + R"(\'})"},
      {R"({\"session\": \"api_key\": \"abc\"})", R"({\"session\": \")" + mask + R"(\": \")" + mask + R"(\"})"},
      // no secret key, an empty value, backslashes that escape no quote
      {R"({\"user\":\"bob\",\"page\":2})", R"({\"user\":\"bob\",\"page\":2})"},
      {R"({\"token\":\"\"})", R"({\"token\":\"\"})"},
      {R"(password=C:\dir\ next)", "password=" + mask + " next"},
      {R"(token\:abc)", R"(token\:abc)"},
      // an even run before a quote is escaped backslashes, part of the value
      {R"({"password":"abc\\"})", R"({"password":")" + mask + R"("})"},
      {R"({"token":"\\"})", R"({"token":")" + mask + R"("})"},
  });
  // However long the run of backslashes, only the value goes.
  const std::string run(TestSupport::longInputLength, '\\');
  EXPECT_EQ(Redactor::scrub("token=" + run + " end", Options{}), "token=" + mask + " end");
  EXPECT_EQ(Redactor::scrub("token=a" + run + "\\\" end", Options{}), "token=" + mask + run + "\\\" end");
  // An escaped quote counts with up to 4095 backslashes before it.
  const std::string deep(4095, '\\');
  EXPECT_EQ(Redactor::scrub("{" + deep + "\"token" + deep + "\":" + deep + "\"abc" + deep + "\"}", Options{}),
            "{" + deep + "\"token" + deep + "\":" + deep + "\"" + mask + deep + "\"}");
  const std::string deeper = deep + "\\\\";
  EXPECT_EQ(Redactor::scrub("token" + deeper + "\":abc", Options{}), "token" + deeper + "\":abc");
}

// A value that is only another secret key and its separator may be the
// secret itself, or stand before it: it goes, and so does the value after
// it, along a chain of keys.
TEST(RedactorScrub, TheValueAfterAChainOfKeysIsRedactedToo) {
  expectScrubs({
      {"session: api_key: Zq8vT3xWm2pLk9Rs", "session: " + mask + " " + mask},
      {"config password: secret: hunter2 end", "config password: " + mask + " " + mask + " end"},
      {"a_token: b_secret: c_password: x1 y", "a_token: " + mask + " " + mask + " " + mask + " y"},
      {R"({"session": "api_key": "abc"})", R"({"session": ")" + mask + R"(": ")" + mask + R"("})"},
      {"password: session_id: 42, next", "password: " + mask + " " + mask + ", next"},
      // a password that merely ends like a key is not shown either
      {"password: hunter2token: next", "password: " + mask + " " + mask},
      // a value that runs on past the key's separator is one secret
      {"session: api_key:Zq8v rest", "session: " + mask + " rest"},
      {"session=token=abc&x=1", "session=" + mask + "&x=1"},
      // a word that is no secret key is the secret itself
      {"password: user: bob", "password: " + mask + " bob"},
      // nothing after the last key: the key is the value
      {"token: api_key:", "token: " + mask},
  });
}

TEST(RedactorScrub, CardsMustPassTheLuhnTest) {
  expectScrubs(
      {
          {"card 4111 1111 1111 1111 ok", "card " + card + " ok"},
          {"4111-1111-1111-1111", card},
          {"4111111111111111", card},
          {"4111 1111 1111 1112", "4111 1111 1111 1112"},  // fails the test
          {"378282246310005", card},                       // 15 digits
          {"123456789012", "123456789012"},                // 12 digits are never a card
          {"v4111111111111111", "v4111111111111111"},      // inside a word
          {"1.4111111111111111", "1.4111111111111111"},
          {"4111111111111111 and 5500-0000-0000-0004", card + " and " + card},
          // Digits of other scripts count by their value.
          {"\u0664\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661\u0661", card},
      },
      Options{.emails = true, .phoneNumbers = false, .tokens = true, .cardNumbers = true});
}

TEST(RedactorScrub, EmailsAndPhones) {
  expectScrubs({
      {"mail john.doe+x@example.co.uk now", "mail " + email + " now"},
      {"a@b.c", "a@b.c"},
      {"x@localhost", "x@localhost"},
      {"+1 555 123 4567", phone},
      {"call +1 (555) 123-4567 now", "call " + phone + " now"},
      {"+44 20 7946 0958", "+44 20 7946 0958"},  // not the pattern's grouping
      {"5551234567", "5551234567"},              // ten digits without a country code
      {"call 555-123-4567", "call 555-123-4567"},
      {"123456789012", phone},
      {"v1.15551234567", "v1.15551234567"},
  });
  // Nine digits in all never reach the scrubber.
  EXPECT_FALSE(Redactor::mightContainSecret("id 123 456 789"));
  EXPECT_EQ(Redactor().redact("id 123 456 789"), "id 123 456 789");
}

TEST(RedactorScrub, EachOptionTurnsOneKindOff) {
  const std::string text =
      "token=abc123 Bearer abcdefghij mail a.b@example.com card 4111 1111 1111 1111 tel +1 555 123 4567";
  const struct {
    Options options;
    std::string output;
  } cases[] = {
      {Options{}, "token=" + mask + " " + mask + " mail " + email + " card " + card + " tel " + phone},
      {Options{.emails = false}, "token=" + mask + " " + mask + " mail a.b@example.com card " + card + " tel " + phone},
      {Options{.phoneNumbers = false},
       "token=" + mask + " " + mask + " mail " + email + " card " + card + " tel +1 555 123 4567"},
      {Options{.tokens = false}, "token=abc123 Bearer abcdefghij mail " + email + " card " + card + " tel " + phone},
      // The card's last eleven digits then read as a phone number.
      {Options{.cardNumbers = false},
       "token=" + mask + " " + mask + " mail " + email + " card 4111 1111 1111 1111 tel " + phone},
      {Options{false, false, false, false}, text},
  };
  for (const auto& c : cases) EXPECT_EQ(Redactor::scrub(text, c.options), c.output);
  EXPECT_EQ(Redactor::scrub("", Options{}), "");
  EXPECT_EQ(Redactor(Options{.emails = false}).redact("a@example.com"), "a@example.com");
  EXPECT_EQ(Redactor().options, Options{});
}

TEST(RedactorScrub, LuhnTakesNumericValuesOfThirteenToNineteenDigits) {
  EXPECT_TRUE(Redactor::luhn("4111111111111111"));
  EXPECT_TRUE(Redactor::luhn("4222222222222"));          // 13
  EXPECT_TRUE(Redactor::luhn("0000000000000000000"));    // 19
  EXPECT_FALSE(Redactor::luhn("00000000000000000000"));  // 20
  EXPECT_FALSE(Redactor::luhn("000000000000"));          // 12
  EXPECT_FALSE(Redactor::luhn("4111111111111112"));
  EXPECT_FALSE(Redactor::luhn("4111 1111 1111 1111"));  // a space has no value
  EXPECT_FALSE(Redactor::luhn(""));
  EXPECT_TRUE(Redactor::luhn("\u0664111111111111111"));                   // Arabic-Indic four
  EXPECT_FALSE(Redactor::luhn(std::string("\xFF") + "111111111111111"));  // invalid bytes have no value
}

// --- The prefilter -------------------------------------------------------------

TEST(RedactorPrefilter, StopsAtTheFirstTrigger) {
  const struct {
    std::string text;
    bool passes;
  } cases[] = {
      {"", false},
      {"Tapped the Continue button on the checkout screen", false},
      {"Tapped the Continu\u00E9 button", true},
      {"a:b", true},
      {"a=b", true},
      {"a@b", true},
      {"123456789", false},
      {"1 2 3 4 5 6 7 8 9 0", true},
      {"eyJ", true},
      {"eyj", false},
      {"ey", false},
      {"xsk-", true},
      {"sk", false},
      {"skx", false},
      {"whsec_", true},
      {"whsec", false},
      {"ghp_", true},
      {"ghq_", false},
      {"github_pat_", true},
      {"github_pa", false},
      {"AKIA", true},
      {"akia", false},
      {"ASIA", true},
      {"AIza", true},
      {"AIZA", false},
      {"xox", true},
      {"xo", false},
      {"glpat-", true},
      {"glpat_", false},
      {"bearer", true},
      {"BeArEr", true},
      {"BASIC", true},
      {"bearish", false},
      {"basi", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Redactor::mightContainSecret(c.text), c.passes) << c.text;

  const std::string plain = "Tapped the Continue button on the checkout screen";
  EXPECT_EQ(Redactor().redact(plain), plain);
  EXPECT_EQ(Redactor::tokenPrefixes.size(), 19u);
  std::string marked;
  for (int c = 0; c < 256; ++c) {
    if (Redactor::prefilterTable[c]) marked += static_cast<char>(c);
  }
  EXPECT_EQ(marked, "ABbegprswx");
}

// Texts made of pieces that come close to every pattern: words, digits,
// separators, prefixes and near-misses, addresses, numbers, non-ASCII.
std::string randomText(std::mt19937& random, bool asciiOnly) {
  static const std::vector<std::string> pieces = {
      " ",
      " ",
      " ",
      "-",
      "_",
      ".",
      "/",
      "(",
      ")",
      "+",
      "'",
      "\"",
      "\\",
      "\\\"",
      "&",
      ",",
      ";",
      "}",
      "\t",
      "#",
      "the",
      "token",
      "Token",
      "secret",
      "password",
      "paSSwd",
      "session",
      "-id",
      "api",
      "key",
      "access",
      "private",
      "credential",
      "signature",
      "value",
      "x",
      "k",
      "s",
      "e",
      "y",
      "J",
      "A",
      "I",
      "z",
      "a",
      "eyJ",
      "eyJhbGciOi",
      "sk",
      "sk-",
      "pk_",
      "rk",
      "whsec_",
      "ghp_",
      "gh",
      "github_pat_",
      "AKIA",
      "ASIA",
      "AIza",
      "xox",
      "xoxb-",
      "glpat-",
      "bearer",
      "Bearer ",
      "BASIC ",
      "basi",
      "bea",
      "0",
      "1",
      "4",
      "7",
      "9",
      "12",
      "555",
      "123",
      "4567",
      "4111",
      "1111",
      "0123456789",
      "abcdefghij",
      "ABCDEFGHIJKLMNOP",
      "0123456789abcdef",
      "example",
      "com",
      ":",
      "=",
      "@",
      "a@b.co",
      "+1 555 123 4567",
      "+1 (555) 123-4567",
      "(555) ",
      "555)",
      "4111 1111 1111 1111",
      "4111-1111-1111-1112",
      "\u00E9",
      "\u017F",
      "\u212A",
      "\u00DF",
      "\u1E9E",
      "pa\u00DFword",
      "acce\u00DF",
      "SE\u1E9EION",
      "KEY",
      "Api",
      "\u0301",
      "\u0664",
      "\U0001D7CF",
      "\u2039",
      "\u00A0",
      "\u3000",
  };
  std::string text;
  const int count = 1 + static_cast<int>(random() % 24);
  for (int i = 0; i < count; ++i) {
    const std::string& piece = pieces[random() % pieces.size()];
    if (asciiOnly && (static_cast<unsigned char>(piece[0]) >= 0x80 || piece == ":" || piece == "=" || piece == "@" ||
                      piece.find_first_of(":=@") != std::string::npos)) {
      continue;
    }
    text += piece;
  }
  return text;
}

TEST(RedactorPrefilter, NeverSkipsATextTheScrubberWouldChange) {
  std::mt19937 random(20240611);
  int skipped = 0;
  for (int round = 0; round < 40000; ++round) {
    const std::string text = randomText(random, round % 2 == 0);
    if (Redactor::mightContainSecret(text)) continue;
    ++skipped;
    ASSERT_EQ(Redactor::scrub(text, Options{}), text);
  }
  EXPECT_GT(skipped, 3000);  // the property was put to the test
}

// --- Agreement with the patterns run plainly -------------------------------------

// The scrubber as the patterns read: each pattern replaced everywhere with
// ICU's own search, cards from the last match to the first.
class PlainScrubber {
 public:
  PlainScrubber() {
    for (std::string_view source : Redactor::tokenPatterns) tokens_.push_back(compile(source));
    keyValue_ = compile(Redactor::keyValuePattern);
    card_ = compile(Redactor::cardPattern);
    email_ = compile(Redactor::emailPattern);
    phone_ = compile(Redactor::phonePattern);
  }

  std::string scrub(const std::string& text, const Options& options) const {
    if (text.empty()) return text;
    icu::UnicodeString current = icu::UnicodeString::fromUTF8(text);
    if (options.tokens) {
      for (const auto& token : tokens_) current = replaceAll(*token, current, Redactor::mask);
      current = keyValues(current);
    }
    if (options.cardNumbers) current = cards(current);
    if (options.emails) current = replaceAll(*email_, current, "\u2039email\u203A");
    if (options.phoneNumbers) current = replaceAll(*phone_, current, "\u2039phone\u203A");
    std::string out;
    current.toUTF8String(out);
    return out;
  }

 private:
  static std::unique_ptr<icu::RegexPattern> compile(std::string_view source) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(std::string(source)), 0, where, status));
    EXPECT_TRUE(U_SUCCESS(status)) << source;
    return pattern;
  }

  static icu::UnicodeString replaceAll(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                                       std::string_view replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    return m->replaceAll(icu::UnicodeString::fromUTF8(std::string(replacement)), status);
  }

  // Each match's value (up to Redactor::valueEnd) replaced, as the template
  // does, and while a value is one that a match from its own start reads as
  // no more than a key and separator, the value after them as well.
  icu::UnicodeString keyValues(const icu::UnicodeString& text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(keyValue_->matcher(text, status));
    std::unique_ptr<icu::RegexMatcher> key(keyValue_->matcher(text, status));
    const std::u16string_view chars(text.getBuffer(), static_cast<std::size_t>(text.length()));
    const auto valueEnd = [&](std::int32_t start, std::int32_t end) {
      return static_cast<std::int32_t>(
          Redactor::valueEnd(chars, static_cast<std::size_t>(start), static_cast<std::size_t>(end)));
    };
    icu::UnicodeString out;
    std::int32_t copied = 0;
    std::int32_t from = 0;
    while (from < text.length() && m->find(from, status)) {
      std::int32_t value = m->end(2, status);
      std::int32_t end = valueEnd(value, m->end(status));
      from = m->end(status);
      while (end > value) {
        out.append(text, copied, value - copied).append(icu::UnicodeString::fromUTF8(Redactor::mask));
        copied = from = end;
        if (!key->lookingAt(value, status) || key->end(2, status) < end) break;
        value = key->end(2, status);
        end = valueEnd(value, key->end(status));
      }
    }
    EXPECT_TRUE(U_SUCCESS(status));
    return out.append(text, copied, text.length() - copied);
  }

  icu::UnicodeString cards(icu::UnicodeString text) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(card_->matcher(text, status));
    std::vector<std::pair<int32_t, int32_t>> spans;
    while (m->find()) spans.emplace_back(m->start(status), m->end(status));
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
      icu::UnicodeString digits = text.tempSubStringBetween(it->first, it->second);
      digits.findAndReplace(" ", "").findAndReplace("-", "");
      std::string utf8;
      digits.toUTF8String(utf8);
      if (Redactor::luhn(utf8)) text.replace(it->first, it->second - it->first, "\u2039card\u203A");
    }
    return text;
  }

  std::vector<std::unique_ptr<icu::RegexPattern>> tokens_;
  std::unique_ptr<icu::RegexPattern> keyValue_, card_, email_, phone_;
};

TEST(RedactorScrub, AgreesWithThePatternsRunPlainly) {
  const PlainScrubber plain;
  std::mt19937 random(99);
  const Options optionSets[] = {Options{}, Options{.tokens = false}, Options{.cardNumbers = false},
                                Options{.emails = false, .phoneNumbers = false}};
  for (int round = 0; round < 12000; ++round) {
    const std::string text = randomText(random, false);
    const Options& options = optionSets[round % 4];
    ASSERT_EQ(Redactor::scrub(text, options), plain.scrub(text, options)) << text;
  }
  // Runs of key characters with many word starts, long local parts and
  // token-like runs, where the scrubber skips ahead.
  for (const std::string& text :
       {std::string("a-b-c-token=1 x-y-z-secret: 2"), std::string("-token=1"), std::string("--api-key=x"),
        std::string("\u00E9abc-token=1"), std::string("\u017Fecret=1 to\u212Aen=2 pa\u00DFword=3"),
        std::string("a@b.com1x@c.org"), std::string("x.y@@a.bc ab@cd@ef.gh"),
        std::string("eyJ-eyJabcdef.ghijkl.mnop xeyJ-eyJaaaaaa.bbbbbb.cccc"), std::string("a\u0301-token=1"),
        std::string("\u200D-token=1"), std::string("session: api_key: 1 a-token=b-secret= 2"),
        std::string("x-token: \"y_secret\" : z ; token: token:1 token="),
        std::string(R"(a-token\\\": \"b\\" c_secret\'=\\\\ d-password\\:1 x_token\": \"\" k_token=\\"v\\\\")")}) {
    EXPECT_EQ(Redactor::scrub(text, Options{}), plain.scrub(text, Options{})) << text;
  }
}

TEST(RedactorScrub, LongRunsTakeLinearTime) {
  std::string dashes;
  for (int i = 0; i < 100000; ++i) dashes += "a-";
  std::string hex;
  for (int i = 0; i < 200000; ++i) hex += "0123456789abcdef"[(i * 7) % 16];
  std::string jwtish;
  for (int i = 0; i < 50000; ++i) jwtish += "eyJ-";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Redactor::scrub(dashes + "=1", Options{}), dashes + "=1");
  EXPECT_EQ(Redactor::scrub(hex + "@example", Options{}), hex + "@example");
  EXPECT_EQ(Redactor::scrub(jwtish + "=", Options{}), jwtish + "=");
  EXPECT_EQ(Redactor::scrub(dashes + "token=1", Options{}), dashes + "token=" + mask);
  // Plainly, the first two alone take hours.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// The worst run for each pattern: long runs of what it starts with or
// reads, where a search from every start would read the rest of the run.
TEST(RedactorScrub, EachPatternsWorstRunTakesLinearTime) {
  using TestSupport::longRun;
  const std::vector<std::string> worst = {
      longRun(" ", "Bearer"), longRun("bearer "), longRun("basic\t"),
      longRun("eyJaaaaaa."), longRun("eyJaaaaaa.bbbbbb "), longRun("eyJ_"),
      longRun("sk-"), longRun("sk-live-"), longRun("sk_"), longRun("whsec_test_"),
      longRun("ghp_"), longRun("github_pat_"), longRun("AKIA"), longRun("xoxb-"), longRun("AIza"), longRun("glpat-"),
      longRun("token "), longRun("a_token"), longRun("\u017Fecret"), longRun(" ", "password"), longRun("\"", "token:"),
      longRun("a_token: "), longRun("a_token:"), longRun("a-", "token: "),  // chains of keys
      longRun("\\", "token=", "\""), longRun("a\\", "token=", "\""),  // escaped quotes
      longRun("\\", "token", "\":1"), longRun("a_token\\\": "),
      longRun("1"), longRun("1 "), longRun("1-2 "), longRun("+1 (555) "), longRun("1."),
      longRun("a@"), longRun("a.b@c"), longRun("@a."), longRun("a."),
  };
  for (const std::string& text : worst) {
    EXPECT_LT(TestSupport::timeTaken([&] { Redactor::scrub(text, Options{}); }), TestSupport::longInputBound)
        << text.substr(0, 40);
  }
}

TEST(RedactorScrub, ATextTheEngineGivesUpOnIsMaskedWhole) {
  // The engine's backtracking stack is bounded; a token run this long
  // exhausts it.
  const std::string huge = "key sk-" + std::string(2'000'000, 'a') + " and a@b.com";
  EXPECT_EQ(Redactor::scrub(huge, Options{}), mask);
  // The next text is handled as usual.
  EXPECT_EQ(Redactor::scrub("token=1", Options{}), "token=" + mask);
}

// --- URLs and headers ----------------------------------------------------------------

TEST(RedactorURL, PasswordsAndSensitiveQueryValues) {
  const Redactor all;
  const Redactor noEmails(Options{.emails = false});
  const struct {
    const Redactor& redactor;
    std::string url;
    std::string output;
  } cases[] = {
      {noEmails, "https://alice:hunter2@example.com/path", "https://alice:redacted@example.com/path"},
      {noEmails, "https://alice:@example.com/", "https://alice:redacted@example.com/"},
      {noEmails, "https://alice@example.com/", "https://alice@example.com/"},
      // The last pass takes "redacted@example.com" for an address.
      {all, "https://alice:hunter2@example.com/path", "https://alice:" + email + "/path"},
      {all, "https://api.example.com/v1?access_token=abc123&page=2",
       "https://api.example.com/v1?access_token=" + mask + "&page=2"},
      {all, "https://x.com/cb?code=XYZ&state=abc&X-Session-Id=99&pin",
       "https://x.com/cb?code=redacted&state=abc&X-Session-Id=" + mask + "&pin=redacted"},
      {all, "https://x.com/?password=hunter2", "https://x.com/?password=" + mask},
      {all, "https://x.com/?page=2&sort=a+b%2Bc", "https://x.com/?page=2&sort=a+b%2Bc"},
      {all, "https://x.com/?page=john%40example.com", "https://x.com/?page=%E2%80%B9email%E2%80%BA"},
      {all, "/settings?tab=2&sig=deadbeef#frag", "/settings?tab=2&sig=redacted#frag"},
      {all, "https://x.com/?q=%FF%FE&key=1", "https://x.com/?q=%FF%FE&key=redacted"},
      {all, "https://x.com/?", "https://x.com/?"},
      // Not a URL: scrubbed as text.
      {all, "see https://x.com/?token=abc", "see https://x.com/?token=" + mask},
      {all, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.redactor.redactURL(c.url), c.output) << c.url;
}

TEST(RedactorURL, QueryNamesAndHeaders) {
  for (const char* name : {"access_token", "X-Session-Id", "code", "KEY", "sig", "client-secret", "jwt", "id_token",
                           "myAuthThing", "Cookie_jar", "api-key", "Access-Key"}) {
    EXPECT_TRUE(Redactor::isSensitiveQueryName(name)) << name;
  }
  for (const char* name : {"page", "codes", "keys", "sort", "id", "secure", "", "AccessKey"}) {
    EXPECT_FALSE(Redactor::isSensitiveQueryName(name)) << name;
  }

  for (const char* name : {"Authorization", "AUTHORIZATION", "authorization", "Set-Cookie", "X-Custom-Token",
                           "x-my-secret", "X-Partner-API-Key", "X-Firebase-AppCheck", "apikey"}) {
    EXPECT_TRUE(Redactor::isSensitiveHeader(name)) << name;
  }
  for (const char* name : {"X-Trace", "Content-Type", "my-token", "Accept", "x-"}) {
    EXPECT_FALSE(Redactor::isSensitiveHeader(name)) << name;
  }

  const TextMap headers = {
      {"AUTHORIZATION", "Bearer abcdefghijk"}, {"X-Custom-Token", "t"}, {"X-Trace", "id=42 mail a@b.com"},
      {"Accept", "application/json"},          {"X-Empty", ""},         {"Cookie", ""}};
  const TextMap expected = {
      {"AUTHORIZATION", mask},        {"X-Custom-Token", mask}, {"X-Trace", "id=42 mail " + email},
      {"Accept", "application/json"}, {"X-Empty", ""},          {"Cookie", mask}};
  EXPECT_EQ(Redactor().redactHeaders(headers), expected);
}

// --- The name cache ------------------------------------------------------------------

TEST(RedactorNameCache, EmptiesWhenANewNameComesPastTheLimit) {
  // Other tests may have stored names already; fill up to the limit plus one.
  int added = 0;
  while (Redactor::nameCacheCount() < Redactor::nameCacheLimit + 1) {
    const std::string name = "fill-" + std::to_string(added++);
    EXPECT_FALSE(Redactor::isSensitiveQueryName(name));
  }
  EXPECT_EQ(Redactor::nameCacheCount(), Redactor::nameCacheLimit + 1);
  EXPECT_FALSE(Redactor::isSensitiveQueryName("fill-0"));  // known names are only looked up
  EXPECT_EQ(Redactor::nameCacheCount(), Redactor::nameCacheLimit + 1);
  EXPECT_TRUE(Redactor::isSensitiveQueryName("Refresh-Token"));
  EXPECT_EQ(Redactor::nameCacheCount(), 1u);
  // Names are cached as they were passed, and judged alike.
  EXPECT_TRUE(Redactor::isSensitiveQueryName("refresh_token"));
  EXPECT_EQ(Redactor::nameCacheCount(), 2u);
}

TEST(RedactorNameCache, ThreadsSharingItAlwaysGetTheSameAnswers) {
  const struct {
    const char* base;
    bool sensitive;
  } bases[] = {{"access_token", true}, {"X-Auth", true}, {"my-api-key", true}, {"Session", true},
               {"page", false},        {"sort", false},  {"lang", false},      {"offset", false}};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int i = 0; i < 6000; ++i) {
        // 8 bases × 1,500 numbers: the cache overflows over and over.
        const auto& base = bases[random() % 8];
        const std::string name = std::string(base.base) + std::to_string(random() % 1500);
        if (Redactor::isSensitiveQueryName(name) != base.sensitive) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(Redactor::nameCacheCount(), Redactor::nameCacheLimit + 1);
}

// --- Records ---------------------------------------------------------------------------

UINode node(std::string id, std::string type) {
  UINode n;
  n.id = std::move(id);
  n.type = std::move(type);
  return n;
}

TEST(RedactorRecords, SecureNodesAreMaskedAndSensitivePropsHidden) {
  UINode root = node("n0", "window");
  root.label = "Signed in as a@b.com";
  root.props = {{"sessionToken", "abc"}, {"secure", "false"}, {"theme", "dark"}, {"note", "token=xyz"}};

  UINode field = node("n1", "textField");
  field.props = {{"secure", "true"}};
  field.text = "hunter2";
  field.value = "hunter2";
  field.label = "Password for a@b.com";
  field.identifier = "password";

  UINode uikit = node("n2", "UISecureTextField");
  uikit.value = "pin 1234";
  UINode swiftui = node("n3", "SwiftUI.SecureField<Text>");
  swiftui.text = "pw";
  UINode byRole = node("n4", "input");
  byRole.role = "secureTextField";
  byRole.value = "x";
  UINode notSecure = node("n5", "UISecureTextFieldX");  // neither exactly nor "SecureField"
  notSecure.text = "plain text";
  UINode emptyText = node("n6", "UISecureTextField");  // absent texts stay absent
  swiftui.children = {byRole, notSecure, emptyText};
  root.children = {field, uikit, swiftui};

  const UINode out = Redactor().redact(root);
  EXPECT_EQ(out.label, "Signed in as " + email);
  EXPECT_EQ(out.props,
            (TextMap{{"sessionToken", mask}, {"secure", "false"}, {"theme", "dark"}, {"note", "token=" + mask}}));
  const UINode& f = out.children[0];
  EXPECT_EQ(f.text, dots);
  EXPECT_EQ(f.value, dots);
  EXPECT_EQ(f.label, "Password for " + email);
  EXPECT_EQ(f.identifier, "password");
  EXPECT_EQ(f.props, (TextMap{{"secure", "true"}}));
  EXPECT_EQ(out.children[1].value, dots);
  EXPECT_EQ(out.children[1].text, std::nullopt);
  EXPECT_EQ(out.children[2].text, dots);
  EXPECT_EQ(out.children[2].children[0].value, dots);
  EXPECT_EQ(out.children[2].children[1].text, "plain text");
  EXPECT_EQ(out.children[2].children[2].text, std::nullopt);
  EXPECT_EQ(out.children[2].children[2].value, std::nullopt);
  // Everything else is kept.
  UINode expected = root;
  expected.label = out.label;
  expected.props = out.props;
  expected.children[0] = f;
  expected.children[1].value = dots;
  expected.children[2].text = dots;
  expected.children[2].children[0].value = dots;
  EXPECT_EQ(out, expected);
}

TEST(RedactorRecords, DeepTreesAreWalkedToTheBottom) {
  UISnapshot snapshot;
  snapshot.t = 5;
  snapshot.framework = "uikit";
  snapshot.root = node("n0", "window");
  UINode* at = &snapshot.root;
  for (std::size_t level = 1; level < UINode::maxDepth; ++level) {
    at->children.push_back(node("n" + std::to_string(level), "view"));
    at = &at->children.back();
  }
  at->text = "mail a@b.com";
  const UISnapshot out = Redactor().redact(snapshot);
  const UINode* deepest = &out.root;
  while (!deepest->children.empty()) deepest = &deepest->children.front();
  EXPECT_EQ(deepest->text, "mail " + email);
  EXPECT_EQ(out.t, 5);
  EXPECT_EQ(out.framework, "uikit");
}

NetworkRequest request() {
  NetworkRequest r;
  r.id = "r1";
  r.t = 10;
  r.method = "POST";
  r.url = "https://api.example.com/login?code=abc&page=1";
  r.status = 200;
  r.requestHeaders = {{"Authorization", "Basic dXNlcjpwYXNzd29yZA=="}, {"X-Trace", "t=1"}};
  r.requestBody = R"({"password":"hunter2","email":"a@b.com"})";
  r.responseHeaders = {{"Set-Cookie", "sid=1"}, {"Content-Type", "application/json"}};
  r.responseBody = "ok";
  r.error = "timeout contacting a@b.com";
  r.mimeType = "application/json";
  return r;
}

TEST(RedactorRecords, RequestsAndLiveResults) {
  const NetworkRequest out = Redactor().redact(request());
  NetworkRequest expected = request();
  expected.url = "https://api.example.com/login?code=redacted&page=1";
  expected.requestHeaders = {{"Authorization", mask}, {"X-Trace", "t=1"}};
  expected.requestBody = R"({"password":")" + mask + R"(","email":")" + email + R"("})";
  expected.responseHeaders = {{"Set-Cookie", mask}, {"Content-Type", "application/json"}};
  expected.error = "timeout contacting " + email;
  EXPECT_EQ(out, expected);

  NetworkRequest bare;
  bare.url = "https://x.com/";
  EXPECT_EQ(Redactor().redact(bare), bare);  // absent bodies stay absent

  LiveResult result;
  result.id = "c1";
  result.ok = true;
  result.message = "typed into a@b.com";
  result.snapshot = UISnapshot{};
  result.snapshot->root = node("n0", "UISecureTextField");
  result.snapshot->root.text = "secret";
  result.screenshot = ImageData{"image/png", 1, 1, "AAAA"};
  result.newConsole = {LogLine{1, LogLine::Level::info, "app", "token=abc"}};
  result.newNetwork = {request()};
  const LiveResult redacted = Redactor().redact(result);
  EXPECT_EQ(redacted.message, "typed into " + email);
  EXPECT_EQ(redacted.snapshot->root.text, dots);
  EXPECT_EQ(redacted.screenshot, result.screenshot);
  EXPECT_EQ(redacted.newConsole[0].message, "token=" + mask);
  EXPECT_EQ(redacted.newConsole[0].source, "app");
  EXPECT_EQ(redacted.newNetwork[0], expected);
  EXPECT_EQ(redacted.id, "c1");
  EXPECT_TRUE(redacted.ok);
}

TEST(RedactorRecords, TicketFieldsAreRedactedAndTheRestKept) {
  Ticket ticket;
  ticket.id = "20240611-101010-ABCD";
  ticket.note.text = "Crash after login as a@b.com";
  ticket.app.name = "Shop a@b.com";  // not a redacted field
  ticket.screen =
      ScreenInfo{"Login a@b.com", "/login?token=abc&next=%2Fhome", std::nullopt, std::nullopt, std::nullopt};
  ticket.marks = {Mark::make({Point{1, 2}}, std::nullopt, std::nullopt, "see token=xyz")};
  Target target;
  target.label = "Email a@b.com";
  target.accessibilityId = "a@b.com";
  ticket.targets = {target};
  ticket.attachments.screenshot = ImageData{"image/png", 1, 1, "a@b.com"};
  ticket.timeline = {Event{5, Event::Kind::text, "typed a@b.com", "password=x"}};
  ticket.console = {LogLine{6, LogLine::Level::error, "net", "Bearer abcdefghijkl"}};
  ticket.network = {request()};
  ticket.health = Health{};
  ticket.health->crash = CrashInfo{"EXC a@b.com", "reason token=1", {"0 app main + token=2", "1 libc"}};
  ticket.state = {{"authToken", "abc"}, {"secure", "yes"}, {"user", "a@b.com"}};
  ticket.viewTree = "<Label text='a@b.com'>";
  UISnapshot snapshot;
  snapshot.root = node("n0", "UISecureTextField");
  snapshot.root.text = "pw";
  ticket.uiSnapshots = {snapshot};

  const Ticket out = Redactor().redact(ticket);
  Ticket expected = ticket;
  expected.note.text = "Crash after login as " + email;
  expected.screen->route = "/login?token=" + mask + "&next=%2Fhome";
  expected.marks[0].note = "see token=" + mask;
  expected.targets[0].label = "Email " + email;
  expected.timeline[0] = Event{5, Event::Kind::text, "typed " + email, "password=" + mask};
  expected.console[0].message = mask;
  expected.network = {Redactor().redact(request())};
  expected.health->crash = CrashInfo{"EXC a@b.com", "reason token=" + mask, {"0 app main + token=" + mask, "1 libc"}};
  expected.state = {{"authToken", mask}, {"secure", "yes"}, {"user", email}};
  expected.viewTree = "<Label text='" + email + "'>";
  expected.uiSnapshots[0].root.text = dots;
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.attachments, ticket.attachments);
  EXPECT_EQ(out.screen->name, "Login a@b.com");
  EXPECT_EQ(out.targets[0].accessibilityId, "a@b.com");

  // With e-mails off they stay everywhere.
  const Ticket kept = Redactor(Options{.emails = false}).redact(ticket);
  EXPECT_EQ(kept.note.text, ticket.note.text);
  EXPECT_EQ(kept.state.at("user"), "a@b.com");
}

}  // namespace
}  // namespace Kestrel::RedactorTests
