#include "KestrelCore/Analytics/AnalyticsGuard.hpp"

#include <algorithm>
#include <unicode/uchar.h>

#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AnalyticsGuard {

namespace {

constexpr std::int64_t guardLineLimit = 120;

bool guardAllows(AnalyticsEvent event, AnalyticsProperty property) {
  if (AnalyticsProperties::isContextProperty(property)) return true;
  const auto own = AnalyticsEvents::properties(event);
  return std::find(own.begin(), own.end(), property) != own.end();
}

std::string replacedAll(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

}  // namespace

AnalyticsPayload sanitize(AnalyticsEvent event, const AnalyticsPropertyMap& properties,
                          const std::vector<std::string>& privateStrings) {
  AnalyticsPayload cleaned;
  for (const auto& [property, value] : properties) {
    if (!guardAllows(event, property)) continue;
    if (auto clean = sanitize(value, AnalyticsProperties::kind(property), privateStrings)) {
      cleaned.emplace(std::string(rawValue(property)), std::move(*clean));
    }
  }
  return cleaned;
}

std::optional<AnalyticsValue> sanitize(const AnalyticsValue& value, const AnalyticsPropertyKind& kind,
                                       const std::vector<std::string>& privateStrings) {
  using Case = AnalyticsPropertyKind::Case;
  switch (kind.kind) {
    case Case::count:
      if (const auto* number = value.integer()) return AnalyticsValue(std::clamp<std::int64_t>(*number, 0, std::max<std::int64_t>(kind.maximum, 0)));
      return std::nullopt;
    case Case::token:
      if (const auto* text = value.string()) return AnalyticsValue(token(*text, *kind.vocabulary()));
      return std::nullopt;
    case Case::tokens: {
      const auto* texts = value.strings();
      if (!texts) return std::nullopt;
      const auto maximum = static_cast<std::size_t>(std::max<std::int64_t>(kind.maximum, 0));
      const auto considered = std::min(texts->size(), maximum * 2);
      std::vector<std::string> words;
      for (std::size_t i = 0; i < considered && words.size() < maximum; ++i) {
        auto word = token((*texts)[i], *kind.vocabulary());
        if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(std::move(word));
      }
      return AnalyticsValue(std::move(words));
    }
    case Case::lines: {
      const auto* texts = value.strings();
      if (!texts) return std::nullopt;
      const auto maximum = static_cast<std::size_t>(std::max<std::int64_t>(kind.maximum, 0));
      const auto first = texts->size() - std::min(texts->size(), maximum);
      std::vector<std::string> lines;
      for (std::size_t i = first; i < texts->size(); ++i) {
        auto line = PrivacyScrubber::message((*texts)[i], privateStrings, guardLineLimit);
        if (!line.empty()) lines.push_back(std::move(line));
      }
      if (lines.empty()) return std::nullopt;
      return AnalyticsValue(std::move(lines));
    }
    case Case::flag:
      if (const auto* flag = value.boolean()) return AnalyticsValue(*flag);
      return std::nullopt;
    case Case::version:
      if (const auto* text = value.string()) {
        if (auto version = PrivacyScrubber::version(*text)) return AnalyticsValue(std::move(*version));
      }
      return std::nullopt;
    case Case::errorCode:
      if (const auto* number = value.integer()) return AnalyticsValue(std::to_string(*number));
      if (const auto* text = value.string()) {
        if (auto code = PrivacyScrubber::code(*text)) return AnalyticsValue(std::move(*code));
      }
      return std::nullopt;
    case Case::errorDomain:
      if (const auto* text = value.string()) return AnalyticsValue(PrivacyScrubber::errorDomain(*text));
      return std::nullopt;
    case Case::message:
      if (const auto* text = value.string()) {
        auto message = PrivacyScrubber::message(*text, privateStrings, PrivacyScrubber::maxMessageLength);
        if (!message.empty()) return AnalyticsValue(std::move(message));
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string token(std::string_view text, const AnalyticsWordSet& words) {
  const auto trimmed = UnicodeText::trimmedWhiteSpace(text);
  const auto lower = UnicodeText::lowercased(trimmed);
  if (words.contains(lower)) return lower;
  const auto joined = replacedAll(replacedAll(lower, '-', '_'), ' ', '_');
  if (words.contains(joined)) return joined;
  auto snake = snakeCase(trimmed);
  if (words.contains(snake)) return snake;
  return "other";
}

std::string snakeCase(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::size_t index = 0;
  bool first = true;
  while (index < text.size()) {
    const std::size_t start = index;
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (u_isUUppercase(static_cast<UChar32>(c))) {
      if (!first && (out.empty() || out.back() != '_')) out.push_back('_');
      std::string one;
      UnicodeText::appendUTF8(one, c);
      out += UnicodeText::lowercased(one);
    } else {
      out.append(text.substr(start, index - start));
    }
    first = false;
  }
  return out;
}

}  // namespace Kestrel::AnalyticsGuard
