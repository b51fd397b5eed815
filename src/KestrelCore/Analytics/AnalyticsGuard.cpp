/*
 * Filters what may leave the process as analytics. sanitize takes the app's own typed properties
 * and keeps only those that the event's row or the context set allows. It then reduces each value
 * to its property's kind: clamped counts, vocabulary tokens, scrubbed lines and messages, versions
 * and error codes. sanitizeSDKEvent applies the same property rules to a JSON event from a client
 * library. It passes through only the reserved '$' keys from sdkKeys and, for the $exception
 * event, rewrites them so that paths keep only their last component and texts go through
 * PrivacyScrubber.
 */
#include "KestrelCore/Analytics/AnalyticsGuard.hpp"

#include <algorithm>
#include <functional>
#include <unicode/uchar.h>

#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::AnalyticsGuard {

namespace {

// Length limit for each entry of a lines property, passed to PrivacyScrubber::message.
constexpr std::int64_t guardLineLimit = 120;

// Context properties pass for any event. Any other property must appear in the event's own list,
// found by a linear search of that span.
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

// Properties the event doesn't allow, and values that don't fit the property's kind, are dropped
// without notice; the survivors are keyed by the property's wire name.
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

// Returns nothing when the value's shape doesn't match the kind, and the caller then leaves the
// property out.
std::optional<AnalyticsValue> sanitize(const AnalyticsValue& value, const AnalyticsPropertyKind& kind,
                                       const std::vector<std::string>& privateStrings) {
  using Case = AnalyticsPropertyKind::Case;
  switch (kind.kind) {
    case Case::count:
      // Example: with maximum 50, 73 becomes 50 and -4 becomes 0; a negative maximum acts as 0, so
      // every count then becomes 0.
      if (const auto* number = value.integer()) return AnalyticsValue(std::clamp<std::int64_t>(*number, 0, std::max<std::int64_t>(kind.maximum, 0)));
      return std::nullopt;
    case Case::token:
      // kind.vocabulary() is dereferenced, so a token kind must carry a vocabulary; text outside
      // it becomes "other".
      if (const auto* text = value.string()) return AnalyticsValue(token(*text, *kind.vocabulary()));
      return std::nullopt;
    case Case::tokens: {
      const auto* texts = value.strings();
      if (!texts) return std::nullopt;
      const auto maximum = static_cast<std::size_t>(std::max<std::int64_t>(kind.maximum, 0));
      // Looks at no more than twice the maximum entries and keeps the first maximum distinct
      // words. Example: with maximum 3 and ten entries, only the first six are mapped, and
      // repeats, including several "other", count once. An empty list yields an empty list, not
      // nothing.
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
      // Keeps the last maximum entries: ten lines with maximum 4 give first = 6, so entries 6 to 9
      // are scrubbed.
      const auto first = texts->size() - std::min(texts->size(), maximum);
      std::vector<std::string> lines;
      for (std::size_t i = first; i < texts->size(); ++i) {
        auto line = PrivacyScrubber::message((*texts)[i], privateStrings, guardLineLimit);
        if (!line.empty()) lines.push_back(std::move(line));
      }
      // Lines that scrub to empty are dropped, and if none remain, the property is left out.
      if (lines.empty()) return std::nullopt;
      return AnalyticsValue(std::move(lines));
    }
    case Case::flag:
      if (const auto* flag = value.boolean()) return AnalyticsValue(*flag);
      return std::nullopt;
    case Case::version:
      if (const auto* text = value.string()) {
        // Strings that PrivacyScrubber::version rejects leave the property out.
        if (auto version = PrivacyScrubber::version(*text)) return AnalyticsValue(std::move(*version));
      }
      return std::nullopt;
    case Case::errorCode:
      // Integer codes become their decimal text, so both input shapes reach the payload as
      // strings.
      if (const auto* number = value.integer()) return AnalyticsValue(std::to_string(*number));
      if (const auto* text = value.string()) {
        if (auto code = PrivacyScrubber::code(*text)) return AnalyticsValue(std::move(*code));
      }
      return std::nullopt;
    case Case::errorDomain:
      // Unlike message, any string yields a value here, whatever errorDomain makes of it.
      if (const auto* text = value.string()) return AnalyticsValue(PrivacyScrubber::errorDomain(*text));
      return std::nullopt;
    case Case::message:
      if (const auto* text = value.string()) {
        auto message = PrivacyScrubber::message(*text, privateStrings, PrivacyScrubber::maxMessageLength);
        if (!message.empty()) return AnalyticsValue(std::move(message));
      }
      return std::nullopt;
  }
  // Reached only when kind.kind holds a value outside the listed cases.
  return std::nullopt;
}

// Tries three spellings in order and returns the first one the vocabulary holds: trimmed and
// lowercased; then that with '-' and ' ' turned into '_'; then snake_case of the trimmed original.
// Example, if the vocabulary holds hands_free: "Hands Free" matches on the second try, while
// "handsFree" lowercases to "handsfree" and matches only on the third.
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

// Puts '_' before each uppercase code point except the first, unless the output already ends in
// '_', and lowercases that code point; all other bytes are copied as they are. Example: "URLPath"
// gives "u_r_l_path" and "Hands_Free" gives "hands_free".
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

namespace Kestrel::AnalyticsGuard {

namespace {

// Limits passed to PrivacyScrubber::message: 300 for exception messages and values, 120 for a
// step's $message, and 60 for any other text in a step.
constexpr std::int64_t exceptionValueLimit = 300;
constexpr std::int64_t stepMessageLimit = 120;
constexpr std::int64_t stepFieldLimit = 60;
// Longest text that isPlainIdentifier accepts.
constexpr std::size_t plainIdentifierLimit = 120;

// An empty array counts as a list of objects.
bool isListOfObjects(const nlohmann::json& value) {
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const nlohmann::json& element) { return element.is_object(); });
}

// Every string inside `value` (itself, in lists, in objects and their keys,
// however deep) through `clean`; numbers, booleans and nulls stay. Keys
// that clean alike keep the first one's value.
void cleanEveryString(nlohmann::json& value, const std::function<std::string(const std::string&)>& clean) {
  // Pointers into the tree sit on an explicit stack, so depth doesn't grow the call stack. They
  // stay valid because no container is resized after its children have been pushed.
  std::vector<nlohmann::json*> pending{&value};
  while (!pending.empty()) {
    nlohmann::json& node = *pending.back();
    pending.pop_back();
    if (node.is_string()) {
      node = clean(node.get_ref<const std::string&>());
    } else if (node.is_array()) {
      for (auto& element : node) pending.push_back(&element);
    } else if (node.is_object()) {
      auto cleaned = nlohmann::json::object();
      for (auto& [key, element] : node.items()) cleaned.emplace(clean(key), std::move(element));
      // Children are pushed only after the rebuilt object has replaced the node, so the pointers
      // refer to the elements that remain.
      node = std::move(cleaned);
      for (auto& element : node) pending.push_back(&element);
    }
  }
}

// The last component of a path from any system. A Windows path, one that
// starts with a drive or holds a backslash, is cut at "\" as well as "/":
// its folders name the person ("C:\Users\First Last\...").
std::string lastPathComponent(std::string_view path) {
  // Only an ASCII letter before ':' counts as a drive.
  const bool drive = path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') ||
                                                            (path[0] >= 'a' && path[0] <= 'z'));
  // Example: "C:\Users\x\App.swift" gives "App.swift", while a path with neither a drive nor a
  // backslash is left to PathText::lastComponent.
  if (!drive && path.find('\\') == std::string_view::npos) return std::string(PathText::lastComponent(path));
  while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const std::size_t cut = path.size() == 1 ? std::string_view::npos : path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A path, whatever shape holds it, keeps only its last component: a file
// name, never the folders of the person's home around it.
void cutToLastComponent(nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return;
  cleanEveryString(*found, [](const std::string& path) { return lastPathComponent(path); });
}

// A string value that isn't a plain identifier becomes "other"; a missing key or a non-string
// value is left unchanged.
void keepPlainIdentifier(nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found != object.end() && found->is_string() && !isPlainIdentifier(found->get_ref<const std::string&>())) {
    *found = "other";
  }
}

void exceptionFrame(nlohmann::json& frame) {
  cutToLastComponent(frame, "package");
  keepPlainIdentifier(frame, "module");
  // Frames carry their file's path under these names too, home folder and all.
  cutToLastComponent(frame, "filename");
  cutToLastComponent(frame, "abs_path");
}

void exceptionList(nlohmann::json& entry, const std::vector<std::string>& privateStrings) {
  // The message, or whatever the client library put in its place: every
  // text in it scrubbed.
  if (auto value = entry.find("value"); value != entry.end()) {
    cleanEveryString(*value, [&](const std::string& text) {
      return PrivacyScrubber::message(text, privateStrings, exceptionValueLimit);
    });
  }
  keepPlainIdentifier(entry, "type");
  keepPlainIdentifier(entry, "module");
  auto stacktrace = entry.find("stacktrace");
  if (stacktrace == entry.end() || !stacktrace->is_object()) return;
  auto frames = stacktrace->find("frames");
  // Frames are rewritten only when the stacktrace is an object whose frames entry is a list of
  // objects.
  if (frames == stacktrace->end() || !isListOfObjects(*frames)) return;
  for (auto& frame : *frames) exceptionFrame(frame);
}

// For each field of one step: $timestamp stays whatever its type; $message is scrubbed when it is
// a string; other strings are scrubbed to the shorter limit; booleans and numbers stay; lists,
// objects and nulls are removed. erase returns the next field, which is why that branch doesn't
// advance the iterator.
void exceptionFields(nlohmann::json& step, const std::vector<std::string>& privateStrings) {
  for (auto field = step.begin(); field != step.end();) {
    if (field.key() == "$timestamp") {
      ++field;
    } else if (field.key() == "$message") {
      if (field->is_string()) {
        *field = PrivacyScrubber::message(field->get_ref<const std::string&>(), privateStrings, stepMessageLimit);
      }
      ++field;
    } else if (field->is_string()) {
      *field = PrivacyScrubber::message(field->get_ref<const std::string&>(), privateStrings, stepFieldLimit);
      ++field;
    } else if (field->is_boolean() || field->is_number()) {
      ++field;
    } else {
      field = step.erase(field);
    }
  }
}

// The client library's flat lists of exception texts and source paths: each
// text goes through `clean`, other scalars stay, anything nested goes.
nlohmann::json cleanedTexts(const nlohmann::json& value, const auto& clean) {
  // A single string stays a single cleaned string rather than becoming a list, and any other
  // non-list becomes an empty list.
  if (value.is_string()) return clean(value.get_ref<const std::string&>());
  if (!value.is_array()) return nlohmann::json::array();
  auto out = nlohmann::json::array();
  for (const auto& element : value) {
    if (element.is_string()) {
      out.push_back(clean(element.get_ref<const std::string&>()));
    } else if (element.is_boolean() || element.is_number()) {
      out.push_back(element);
    }
  }
  return out;
}

nlohmann::json exceptionProperties(std::string_view key, nlohmann::json value,
                                   const std::vector<std::string>& privateStrings) {
  // These three keys must hold lists of objects, or they are replaced with an empty list. Each
  // element is then cleaned by its key's rule, and for $debug_images that means code_file keeps
  // only its last component.
  if (key == "$exception_list" || key == "$exception_steps" || key == "$debug_images") {
    if (!isListOfObjects(value)) return nlohmann::json::array();
    for (auto& element : value) {
      if (key == "$exception_list") {
        exceptionList(element, privateStrings);
      } else if (key == "$exception_steps") {
        exceptionFields(element, privateStrings);
      } else {
        cutToLastComponent(element, "code_file");
      }
    }
    return value;
  }
  if (key == "$exception_values") {
    return cleanedTexts(value, [&](const std::string& text) {
      return PrivacyScrubber::message(text, privateStrings, exceptionValueLimit);
    });
  }
  if (key == "$exception_sources") {
    return cleanedTexts(value, [](const std::string& text) { return lastPathComponent(text); });
  }
  // Other reserved keys, such as $exception_types or $exception_fingerprint, pass through
  // unchanged.
  return value;
}

}  // namespace

// An unknown event name gives nothing, so the caller can drop the event; a known event whose
// properties aren't an object gives an empty object.
std::optional<nlohmann::json> sanitizeSDKEvent(std::string_view eventName, const nlohmann::json& properties,
                                               const std::vector<std::string>& privateStrings) {
  const auto event = AnalyticsEvents::fromWireName(eventName);
  if (!event) return std::nullopt;
  auto cleaned = nlohmann::json::object();
  if (!properties.is_object()) return cleaned;
  const auto& reserved = sdkKeys();
  for (const auto& [key, value] : properties.items()) {
    if (key.starts_with('$')) {
      // '$' keys outside sdkKeys are dropped. Those inside are copied as they came, except on the
      // $exception event, whose exception keys are rewritten.
      if (!reserved.contains(key)) continue;
      cleaned[key] = *event == AnalyticsEvent::exception ? exceptionProperties(key, value, privateStrings) : value;
      continue;
    }
    const auto property = AnalyticsProperties::fromWireName(key);
    // Any other key must be a property wire name that this event allows. Its value is converted to
    // AnalyticsValue, goes through the same per-kind sanitize as the app's own properties, and is
    // converted back.
    if (!property || !guardAllows(*event, *property)) continue;
    const auto typed = AnalyticsValue::fromAny(value);
    if (!typed) continue;
    if (auto clean = sanitize(*typed, AnalyticsProperties::kind(*property), privateStrings)) cleaned[key] = clean->any();
  }
  return cleaned;
}

bool isKnownEvent(std::string_view name) { return AnalyticsEvents::fromWireName(name).has_value(); }

const std::set<std::string, std::less<>>& sdkKeys() {
  // Built once, on the first call; std::less<> lets lookups take a std::string_view as well as a
  // std::string.
  static const std::set<std::string, std::less<>> keys = {
      "$session_id",        "$window_id",          "$app_version",           "$app_build",
      "$app_namespace",     "$app_name",           "$os_name",               "$os_version",
      "$device_model",      "$device_type",        "$device_manufacturer",   "$device_name",
      "$lib",               "$lib_version",        "$locale",                "$geoip_disable",
      "$process_person_profile", "$is_emulator",   "$is_sideloaded",         "$is_testflight",
      "$exception_level",   "$exception_list",     "$exception_steps",       "$debug_images",
      "$exception_fingerprint", "$exception_types", "$exception_values",     "$exception_sources",
      "$exception_functions", "$exception_handled", "$exception_synthetic"};
  return keys;
}

// Accepts 1 to 120 characters drawn from ASCII letters, digits and _ . $ < > : - +; so
// "Foo.Bar<Int>" passes and "My App" fails on the space.
bool isPlainIdentifier(std::string_view text) {
  if (text.empty() || text.size() > plainIdentifierLimit) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_.$<>:-+").find(c) != std::string_view::npos;
  });
}

}  // namespace Kestrel::AnalyticsGuard
