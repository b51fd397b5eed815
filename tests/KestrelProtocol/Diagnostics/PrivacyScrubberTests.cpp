#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::PrivacyScrubberTests {
namespace {

namespace Scrub = PrivacyScrubber;

struct Case {
  std::string input;
  std::string expected;
};

void expectMessages(const std::vector<Case>& cases, const std::vector<std::string>& privateStrings = {}) {
  for (const Case& c : cases) EXPECT_EQ(Scrub::message(c.input, privateStrings, 1000), c.expected) << c.input;
}

TEST(PrivacyScrubber, WordTests) {
  expectMessages({
      // URLs and e-mail addresses, brackets and punctuation kept around them
      {"see (https://x.io/a).", "see (<url>)."},
      {"git+ssh://host/repo", "<url>"},
      {"://x.io", "://x.io"},
      {"a_b://x", "a_b://x"},
      {"WWW.Example.org", "<url>"},
      {"mailto:a", "<email>"},
      {"ping anna@mail.example.com!", "ping <email>!"},
      {"@handle.x", "@handle.x"},
      {"a@b", "a@b"},
      // key and value
      {"token=abc123", "token=<redacted>"},
      {"Password=hunter2", "Password=<redacted>"},
      {"mode=abc123", "mode=abc123"},
      {"token=", "token="},
      {"=abc123", "=abc123"},
      {"redirect=https://x.io/a", "redirect=<url>"},
      {"a=b=token=xyz", "a=b=token=<redacted>"},
      {"token=a=", "token=<redacted>"},
      {"user=x=y", "user=<redacted>"},
      {"q=/var/log/x", "q=<path>"},
      // paths
      {"~", "<path>"},
      {"/", "/"},
      {"/etc", "<path>"},
      {"./run.sh", "<path>"},
      {"../up", "<path>"},
      {"~/Desktop", "<path>"},
      {"C:\\Users", "<path>"},
      {"d:/x", "<path>"},
      {"src/app/main.kt", "<path>"},
      {"a/b", "a/b"},
      {"clips/take.mp4", "clips/take.mp4"},
      {"Sources/Cart.swift:12:4", "<path>"},
      {"app\\src\\main", "<path>"},
      {"a\\b", "a\\b"},
      {"and/or", "and/or"},
      // IP addresses
      {"192.168.0.1:8080", "<ip>"},
      {"999.1.1.1", "<ip>"},
      {"1.2.3.4567", "1.2.3.4567"},
      {"1.2.3", "1.2.3"},
      {"fe80::1%en0", "<ip>"},
      {"[::1]:8080", "[<ip>"},  // "[" is a bracket before the word
      {"2001:db8:0:1", "<ip>"},
      {"12:30:45", "12:30:45"},
      // UUIDs, keys and tokens
      {"123e4567-e89b-12d3-a456-426614174000", "<id>"},
      {"123E4567-E89B-12D3-A456-426614174000", "<id>"},
      {"123e4567e89b12d3a456426614174000", "<token>"},
      {"ABCD-12ef-GH34-ijkl", "<key>"},
      {"abcd-12ef-gh34-ijkl", "abcd-12ef-gh34-ijkl"},
      {"quibo-1234", "<key>"},
      {"quibo-123", "quibo-123"},
      {"0123456789abcdef", "<token>"},
      {"0x0123456789abcdef", "0x0123456789abcdef"},
      {"0123456789abcde", "0123456789abcde"},
      {"aGVsbG8gd29ybGQgaGVsbG8x_-", "<token>"},
      {"aGVsbG8gd29ybGQgaGVsbG8x=", "<token>"},  // its "=" is padding, no key and value
      {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz"},
      // file and host names
      {"Main.kt:42", "<file>"},
      {"crash in AppDelegate.swift.", "crash in <file>."},
      {"file.txt:", "<file>:"},
      {"api.internal", "<host>"},
      {"Printer.local", "<host>"},
      {"self.view", "<host>"},
      {"Self.view", "Self.view"},
      {"v1.2", "v1.2"},
      {"e.g.", "e.g."},
      {"a..b", "a..b"},
      // placeholders and odd words
      {"<name> <device> <x>", "<name> <device> <x>"},
      {"<Name>", "<Name>"},
      {"(( )) ,.", "(( )) ,."},
  });
}

// A base64 token's trailing "=" are its padding, not a key and an empty
// value: the token goes wherever it stands, and the key-and-value cases
// around it keep their meaning.
TEST(PrivacyScrubber, PaddedBase64TokensAreTokens) {
  const std::string token = "dGhpcyBpcyBhIHNlY3JldCB0b2tlbg==";
  expectMessages({
      {"token " + token + " sent", "token <token> sent"},
      {token, "<token>"},
      {"(" + token + ")", "(<token>)"},
      {"it was " + token + ".", "it was <token>."},
      {"'" + token + "' sent", "<text> sent"},
      {"auth c2VjcmV0LXRva2VuLXZhbHVlLTEy= ok", "auth <token> ok"},
      {"token=" + token, "token=<token>"},
      {"mode=" + token + ",", "mode=<token>,"},
      {"key=abc== and a=b==", "key=<redacted> and a=b=="},
      {"token= and token== stay", "token= and token== stay"},
      {"dG9rZW4= is too short", "dG9rZW4= is too short"},
      {"x==y", "x==y"},
  });
}

// A path from a known root goes on through the spaces in its folder and file
// names; the prose around it stays.
TEST(PrivacyScrubber, PathsWithSpaces) {
  expectMessages({
      // macOS
      {"open /Users/sam/Library/Application Support/Acme Corp/secrets.pem failed", "open <path> failed"},
      {"~/Library/Mobile Documents/com~apple~CloudDocs/Tax Return 2023.pdf is missing", "<path> is missing"},
      {"wrote /private/var/folders/x/T/Acme Cache/db.sqlite, then quit", "wrote <path>, then quit"},
      {"mounted /Volumes/Backup Disk/Sam Smith/photos and stopped", "mounted <path> and stopped"},
      {"saved (/Users/sam/My Notes/todo.md) at 10:00", "saved (<path>) at 10:00"},
      {"at /Users/sam/Screen Shot 2024-05-01 at 10.00.00.png", "at <path> Shot 2024-05-01 at <file>"},
      // Linux
      {"cannot read /home/sam/My Documents/Secret Plans/notes.docx: denied", "cannot read <path>: denied"},
      {"/tmp/build output/Acme App.log No such file", "<path> No such file"},
      {"path=/root/Acme Corp/key.pem was read", "path=<path> was read"},
      // Windows
      {"C:\\Users\\Sam Smith\\AppData\\Roaming\\Acme Corp\\key.pem could not be read", "<path> could not be read"},
      {"ran C:\\Program Files (x86)\\Acme\\acme.exe today", "ran <path> today"},
      {"d:/Work Files/Client Name/report.xlsx.", "<path>."},
      // What ends a path: prose, a new path, a quotation, a key and value, a
      // line break, punctuation after a word, an opening bracket before a
      // word without a separator.
      {"copy /Users/sam/a to /Users/sam/Other Folder/b now", "copy <path> to <path> now"},
      {"/Users/sam/App Support (No such file or directory)", "<path> Support (No such file or directory)"},
      {"/Users/sam/App Support \"x/y\" z/w", "<path> Support <text> z/w"},
      {"/Users/sam/App Support code=2 z/w", "<path> Support code=2 z/w"},
      {"/Users/sam/App\nSupport/Acme", "<path> Support/Acme"},
      {"/Users/sam/App\tSupport/Acme.txt", "<path> <path>"},
      {"/Users/sam/App, Support/Acme", "<path>, Support/Acme"},
      {"/Users/sam/App Support https://x.io/a", "<path> Support <url>"},
      // Only a known root goes on: other paths end at their word.
      {"/etc/Acme Corp/x", "<path> Corp/x"},
      {"src/app/main.kt Support/Acme", "<path> Support/Acme"},
      {"~ Support/Acme", "<path> Support/Acme"},
  });
}

// JSON Web Tokens among dotted words that stay or have their own placeholder.
TEST(PrivacyScrubber, JSONWebTokens) {
  const std::string header = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";
  const std::string payload = "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIn0";
  const std::string token = header + "." + payload + ".SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
  expectMessages({
      {"Authorization: Bearer " + token, "Authorization: Bearer <token>"},
      {"jwt=" + token + ";", "jwt=<token>;"},
      {"unsigned " + header + "." + payload + ". done", "unsigned <token>. done"},
      {"(" + token + ")", "(<token>)"},
      {"v1.2.3 on api.example.com with App.tsx", "v1.2.3 on <host> with <file>"},
      {"eyJ.x eyJhb.c.d.e eyJa..b eyJa.b. Foo.Bar.Baz", "eyJ.x eyJhb.c.d.e eyJa..b eyJa.b. Foo.Bar.Baz"},
  });
}

TEST(PrivacyScrubber, CharacterClassesFollowUnicodeProperties) {
  expectMessages({
      // Numbers are any numeric type: superscripts, fractions, Roman numerals.
      {"1.2.3.\u00B2", "<ip>"},
      {"\u00BD.1.1.1", "<ip>"},
      {"\u216B.1.1.1", "<ip>"},
      // A letter and its combining mark are one character.
      {"e\u0301t\u00E9://x", "<url>"},
      // A digit with a mark is still a number, but no longer a hex digit.
      {"0123456789abcde\u0301f", "0123456789abcde\u0301f"},
      // Mathematical digits are numbers too.
      {"\U0001D7D9.\U0001D7DA.\U0001D7DB.\U0001D7DC", "<ip>"},
      // Non-ASCII letters count for the URL scheme, not for dotted names.
      {"caf\u00E9.local", "caf\u00E9.local"},
  });
}

TEST(PrivacyScrubber, PrivateStrings) {
  EXPECT_EQ(Scrub::message("Nord Lab called Nord", {"Nord", "Nord Lab"}), "<name> called <name>");
  EXPECT_EQ(Scrub::message("Órbita, ORBITA and orbita", {"  \u00D3rbita "}), "<name>, <name> and <name>");
  EXPECT_EQ(Scrub::message("O\u0301rbita is Orbita\u0301", {"orbita"}), "<name> is <name>");
  EXPECT_EQ(Scrub::message("STRASSE", {"Stra\u00DFe"}), "<name>");
  EXPECT_EQ(Scrub::message("Al and Ali met", {"Al", " Ali"}), "Al and <name> met");
  EXPECT_EQ(Scrub::message("aaaa", {"aa"}), "aaaa");
  EXPECT_EQ(Scrub::message("aaaaaaa", {"aaa"}), "<name><name>a");
  // A mark after the name goes with it; a joiner binds the name into a
  // longer character, which no match splits.
  EXPECT_EQ(Scrub::message("Eve\u0308 met Eve", {"Eve"}), "<name> met <name>");
  EXPECT_EQ(Scrub::message("Ann\u200D\U0001F600 Ann", {"Ann"}), "Ann\u200D\U0001F600 <name>");
}

TEST(PrivacyScrubber, QuotedTextAndDeviceOwners) {
  expectMessages({
      {"it's and don't", "it's and don't"},
      {"said \"hello there\" twice", "said <text> twice"},
      {"said \u201Chello there\u201D twice", "said <text> twice"},
      {"ran `rm -rf` now", "ran <text> now"},
      {"an 'odd thing' here", "an <text> here"},
      {"\u2018quoted\u2019 text", "<text> text"},
      {"empty \"\" quotes", "empty <text> quotes"},
      {"unclosed \"rest of it", "unclosed <text>"},
      {"unclosed 'rest of it", "unclosed 'rest of it"},
      {"'tis 'a'b c'", "<text>"},
      {"ends with '", "ends with '"},
      {"Ask Office's iPhone.", "Ask <device>"},
      {"Ask Office\u2019s MacBook, then", "Ask <device> then"},
      {"Ask Office\u2019s (MacBook)", "Ask Office\u2019s (MacBook)"},
      {"Office's car", "Office's car"},
      {"A's iPad", "<device>"},
      {"'s iPad", "'s iPad"},
      {"Ann's  iPad", "Ann's iPad"},
  });
}

TEST(PrivacyScrubber, SpacingControlsAndInvalidBytes) {
  EXPECT_EQ(Scrub::message(""), "");
  EXPECT_EQ(Scrub::message(" \t\r\n\x7f\u0085 "), "");
  EXPECT_EQ(Scrub::message("  a\tb\n\nc  "), "a b c");
  const std::string invalid = "bad \xC3 byte \xFF\xFE end";
  const std::string scrubbed = Scrub::message(invalid);
  EXPECT_TRUE(UnicodeText::isValidUTF8(scrubbed));
  EXPECT_EQ(scrubbed, "bad \uFFFD byte \uFFFD\uFFFD end");
}

TEST(PrivacyScrubber, LengthLimitCountsCharacters) {
  const std::string x250(250, 'x');
  EXPECT_EQ(Scrub::message(x250, {}, 200), std::string(199, 'x') + "\u2026");
  EXPECT_EQ(Scrub::message(x250, {}, 1), "x\u2026");
  EXPECT_EQ(Scrub::message(x250, {}, 0), "x\u2026");
  EXPECT_EQ(Scrub::message(x250, {}, -7), "x\u2026");
  EXPECT_EQ(Scrub::message(std::string(250, 'a'), {}, 200), "<token>");
  EXPECT_EQ(Scrub::message(std::string(200, 'x'), {}, 200), std::string(200, 'x'));
  EXPECT_EQ(Scrub::message("", {}, -1), "");
  // Many words: the cut falls after whole characters, also within a word.
  std::string words;
  for (int i = 0; i < 100; ++i) words += "word ";
  EXPECT_EQ(Scrub::message(words, {}, 12), "word word w\u2026");
  // A cut never splits a character: a letter keeps its marks.
  std::string accented;
  for (int i = 0; i < 10; ++i) accented += "e\u0301\u0302";
  EXPECT_EQ(Scrub::message(accented, {}, 4), "e\u0301\u0302e\u0301\u0302e\u0301\u0302\u2026");
  // Emoji with modifiers, flags and Hangul jamo are one character each.
  EXPECT_EQ(Scrub::message("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", {}, 3),
            "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD");
  EXPECT_EQ(Scrub::message("\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD", {}, 2),
            "\U0001F44D\U0001F3FD\u2026");
  EXPECT_EQ(Scrub::message("\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7 x", {}, 3),
            "\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7\u2026");
  EXPECT_EQ(Scrub::message("\u1100\u1161\u11A8\u1100\u1161\u11A8\u1100\u1161\u11A8", {}, 2), "\u1100\u1161\u11A8\u2026");
  // Replacements count as what they write.
  EXPECT_EQ(Scrub::message("\u00E9\u00E9\u00E9=https://x.io/a b", {}, 13), "\u00E9\u00E9\u00E9=<url> b");
}

// Inputs that a reading from every position would take minutes over: each
// gives its result in one pass.
TEST(PrivacyScrubber, LongAdversarialTextsStayLinear) {
  using TestSupport::longRun;
  const std::string manyEquals = longRun("a=", "", "b");
  const std::string manyApostrophes = longRun(" 'a");
  EXPECT_EQ(Scrub::message(manyEquals, {}, 1000000), manyEquals);
  EXPECT_EQ(Scrub::message(manyApostrophes, {}, 10), "'a 'a 'a \u2026");
  EXPECT_EQ(Scrub::message(longRun("N"), {"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNB"}, 5), "NNNN\u2026");
  const std::vector<std::string> worst = {
      longRun(" \u2018a"),                      // curly quotes that never close
      longRun("a's"), longRun("a's "),          // owners without a device
      longRun(" Folder", "/Users/a"),           // words after a path, none reaching on
      longRun("/Users/a Folder "),              // a path after every few words
      longRun("a."), longRun("eyJa."),          // dotted names and tokens
      longRun("a@"), longRun("a:/"), longRun("-"),
      longRun(" \u0301"),                       // spaces bound to marks
      longRun("\U0001F1EB'"),                   // quotes among flags
      longRun("e\u0301"),                       // a word of accents
  };
  for (const std::string& text : worst) {
    EXPECT_LT(TestSupport::timeTaken([&] { Scrub::message(text, {"Nord Lab", "a\u0301b"}, 1000000); }),
              TestSupport::longInputBound)
        << text.substr(0, 40);
  }
}

TEST(PrivacyScrubber, Identifier) {
  const struct {
    const char* input;
    bool allowHyphen;
    std::optional<std::string> expected;
  } cases[] = {
      {" iOS ", false, "ios"},
      {"react-native", false, std::nullopt},
      {"React-Native", true, "react-native"},
      {"snake_case9", false, "snake_case9"},
      {"", false, std::nullopt},
      {" \n", false, std::nullopt},
      {"two words", false, std::nullopt},
      {"caf\u00E9", false, std::nullopt},
      {"\xFF", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Scrub::identifier(c.input, c.allowHyphen), c.expected) << c.input;
  EXPECT_EQ(Scrub::identifier(std::string(40, 'a'), false), std::string(40, 'a'));
  EXPECT_EQ(Scrub::identifier(std::string(41, 'a'), false), std::nullopt);
}

TEST(PrivacyScrubber, ErrorDomainCodeAndVersion) {
  EXPECT_EQ(Scrub::errorDomain("  NSURLErrorDomain "), "NSURLErrorDomain");
  EXPECT_EQ(Scrub::errorDomain("com.apple.security"), "com.apple.security");
  EXPECT_EQ(Scrub::errorDomain("MyAppErrorDomain"), "MyAppErrorDomain");
  EXPECT_EQ(Scrub::errorDomain("nsurl"), "other");
  EXPECT_EQ(Scrub::errorDomain("NS Error"), "other");
  EXPECT_EQ(Scrub::errorDomain("NS" + std::string(63, 'x')), "other");
  EXPECT_EQ(Scrub::errorDomain("NS" + std::string(62, 'x')), "NS" + std::string(62, 'x'));
  EXPECT_EQ(Scrub::errorDomain(""), "other");

  for (const char* good : {"404", "-1009", "ERR_TIMEOUT", "http_500", "h_-5", "E5", "a_b_12"}) {
    EXPECT_EQ(Scrub::code(std::string(" ") + good + "\n"), good);
  }
  for (const char* bad : {"E", "Timeout", "_5", "http_", "-", "1234567890123", "abc", "a_1x", "a-b_1"}) {
    EXPECT_EQ(Scrub::code(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(Scrub::code("E" + std::string(39, 'X')), "E" + std::string(39, 'X'));
  EXPECT_EQ(Scrub::code("E" + std::string(40, 'X')), std::nullopt);

  for (const char* good : {"2.0.1", "2.0.1-beta.1", "10.4+build", "unknown", "123456.0", "1.4.2-rc.1"}) {
    EXPECT_EQ(Scrub::version(good), good);
  }
  for (const char* bad : {"v2", "1.2.3.4", "1234567.0", "1.0-", "1.0-beta+1", "1..2", "", "Unknown", "1.0-b\u00E9ta",
                          "1.0.0-aaaaaaaaaaaaaaaaaaa"}) {
    EXPECT_EQ(Scrub::version(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace Kestrel::PrivacyScrubberTests
