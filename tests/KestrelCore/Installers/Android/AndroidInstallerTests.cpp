#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

#include <gtest/gtest.h>

#include <random>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AndroidInstallerTests {
namespace {

// Each case is the code before a comment, the comment, and what follows it;
// only the comment's bytes other than line feeds become spaces.
TEST(AndroidInstaller, BlanksCommentsOutsideLiterals) {
  struct Case {
    std::string before, comment, after;
  };
  const Case cases[] = {
      {"url = \"https://maven.example\" ", "// mirror", ""},
      {"a ", "/* one\ntwo */", " b"},
      {"s = \"unterminated // still a string\n", "// comment", "\nx"},
      {"x ", "/* never closed\nrest", ""},
      {"a ", "/*/ b */", " c"},
      {"'it\\'s // not a comment' ", "// but this is", ""},
      {"\"a\\\"/* b */\" '/*' x '*/' c", "", ""},
      {"x ", "// é ✓ 😀", "\ny"},
      {"/", "", ""},
      {"a ", "//", ""},
      {"a ", "/**/", "/"},
  };
  for (const Case& c : cases) {
    std::string blankedComment = c.comment;
    for (char& byte : blankedComment) {
      if (byte != '\n') byte = ' ';
    }
    const std::string input = c.before + c.comment + c.after;
    EXPECT_EQ(AndroidInstaller::blankComments(input), c.before + blankedComment + c.after) << input;
  }
}

TEST(AndroidInstaller, IllFormedBytesComeBackAsReplacementCharacters) {
  EXPECT_EQ(AndroidInstaller::blankComments("a\xFF // x"), "a\xEF\xBF\xBD     ");
}

// Random valid UTF-8 built from pieces that matter to the scan: the result
// keeps the byte length and every line feed, blanks only with spaces, and
// leaves every byte of a string literal as it was.
TEST(AndroidInstaller, BlankingKeepsLengthLineFeedsAndLiterals) {
  const std::vector<std::string> pieces = {"/", "*", "\"", "'", "\\", "\n", " ", "a", "é", "✓", "😀", "//", "/*", "*/"};
  std::mt19937 random(41);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    ASSERT_TRUE(UnicodeText::isValidUTF8(text));
    const std::string blanked = AndroidInstaller::blankComments(text);
    ASSERT_EQ(blanked.size(), text.size()) << text;
    ASSERT_TRUE(UnicodeText::isValidUTF8(blanked)) << text;
    // A reference scan marks the bytes inside literals.
    std::vector<bool> inLiteral(text.size(), false);
    for (std::size_t i = 0; i < text.size();) {
      const char c = text[i];
      if (c == '"' || c == '\'') {
        std::size_t j = i + 1;
        while (j < text.size()) {
          if (text[j] == '\\') {
            j += 2;
            continue;
          }
          if (text[j++] == c || text[j - 1] == '\n') break;
        }
        j = std::min(j, text.size());
        for (std::size_t k = i; k < j; ++k) inLiteral[k] = true;
        i = j;
      } else if (text.compare(i, 2, "//") == 0) {
        while (i < text.size() && text[i] != '\n') ++i;
      } else if (text.compare(i, 2, "/*") == 0) {
        const std::size_t close = text.find("*/", i + 2);
        i = close == std::string::npos ? text.size() : close + 2;
      } else {
        ++i;
      }
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' || inLiteral[i]) {
        ASSERT_EQ(blanked[i], text[i]) << text << " at " << i;
      } else if (blanked[i] != text[i]) {
        ASSERT_EQ(blanked[i], ' ') << text << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace Kestrel::AndroidInstallerTests
