// The text readers every transcript reader shares, and the window titles
// and HEAD files the host hands in: any text gives an answer, never an
// error, the file-name scanner finds exactly what the plain pattern finds,
// and the quick timestamp form agrees with the general reader.

#include <unicode/regex.h>
#include <unicode/utext.h>

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/SessionDiscovery/EditorWindowTitle.hpp"
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace {

// The pattern as it stands; quadratic on long runs, so only short texts.
std::vector<std::string> namesByPattern(std::string_view text) {
  static const icu::RegexPattern* pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    const std::string_view source = Kestrel::ClaudeTranscript::fileNamePattern;
    return icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size()))), 0,
        status);
  }();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  UText utext = UTEXT_INITIALIZER;
  utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
  matcher->reset(&utext);
  std::vector<std::string> names;
  while (matcher->find(status) && U_SUCCESS(status)) {
    const auto begin = static_cast<std::size_t>(matcher->start64(status));
    names.emplace_back(text.substr(begin, static_cast<std::size_t>(matcher->end64(status)) - begin));
  }
  utext_close(&utext);
  return names;
}

}  // namespace

KESTREL_FUZZ_TARGET(TranscriptText) {
  using namespace Kestrel;
  const auto names = ClaudeTranscript::fileNames(data);
  if (data.size() <= 4096 && names != namesByPattern(data)) Fuzz::fail("the scanner and the pattern found different names");

  if (UnicodeText::graphemeCount(SessionDiscovery::clip(data)) > SessionDiscovery::clipLength) Fuzz::fail("a clip too long");
  const std::string cleaned = SessionText::cleanTitle(data);
  if (UnicodeText::graphemeCount(cleaned) > SessionText::maxTitleLength || !UnicodeText::isValidUTF8(cleaned) ||
      cleaned.starts_with(' ') || cleaned.find("  ") != std::string::npos) {
    Fuzz::fail("a cleaned title that is not one short line");
  }

  const auto date = SessionDiscovery::parseTimestamp(data);
  if ((data.size() == 20 || data.size() == 24) && data.ends_with('Z') && date != Date::parseISO8601(data)) {
    // The quick form must never read a text differently from the general
    // reader, only faster; years before 1970 are left to the latter.
    if (date && date->microsecondsSince1970 >= 0) Fuzz::fail("the quick timestamp form disagrees");
  }

  const std::size_t split = data.find('\x01');
  const auto parsed = EditorWindowTitle::parse(data.substr(0, split),
                                               split == std::string_view::npos ? std::string_view() : data.substr(split + 1));
  if (parsed.file && !parsed.folder) Fuzz::fail("a file without a folder");
  if (parsed.folder && parsed.folder->empty()) Fuzz::fail("an empty folder");

  if (const auto branch = SessionDiscovery::branch(data)) {
    if (branch->size() + 16 > data.size()) Fuzz::fail("a branch longer than its HEAD text");
  }
}
