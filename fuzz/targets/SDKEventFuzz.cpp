// Events the host's analytics client library builds, with their untyped
// payloads: the first line is the event name, the rest its properties as
// JSON. Whatever is kept is a reserved name or an allowed property, frame and
// image paths keep no folders (no slash nor backslash), and the result
// writes out as JSON.

#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Analytics/AnalyticsEvent.hpp"
#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace {

// Every text inside the value (in lists and objects, keys too) is a file name.
void checkNoFolders(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  std::vector<const nlohmann::json*> pending{&*found};
  const auto check = [](const std::string& text) {
    if (text.size() > 1 && text.find_first_of("/\\") != std::string::npos) Kestrel::Fuzz::fail("a path kept its folders");
  };
  while (!pending.empty()) {
    const nlohmann::json& value = *pending.back();
    pending.pop_back();
    if (value.is_string()) check(value.get_ref<const std::string&>());
    if (!value.is_structured()) continue;
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (value.is_object()) check(item.key());
      pending.push_back(&*item);
    }
  }
}

}  // namespace

KESTREL_FUZZ_TARGET(SDKEvent) {
  using namespace Kestrel;
  const auto newline = data.find('\n');
  const auto name = data.substr(0, newline);
  nlohmann::json properties;
  try {
    properties = UntypedJSON::parse(newline == std::string_view::npos ? std::string_view() : data.substr(newline + 1));
  } catch (const std::exception&) {
    properties = nlohmann::json::object();
  }
  const auto cleaned = AnalyticsGuard::sanitizeSDKEvent(name, properties, {"Anna", "Nord Lab"});
  if (cleaned.has_value() != AnalyticsGuard::isKnownEvent(name)) Fuzz::fail("an unknown event passed, or a known one did not");
  if (!cleaned) return;
  if (!cleaned->is_object()) Fuzz::fail("the properties are no object");
  const auto event = *AnalyticsEvents::fromWireName(name);
  for (const auto& [key, value] : cleaned->items()) {
    if (key.starts_with('$')) {
      if (!AnalyticsGuard::sdkKeys().contains(key)) Fuzz::fail("an unreserved $ key passed");
      continue;
    }
    if (!AnalyticsProperties::fromWireName(key)) Fuzz::fail("a key outside the vocabulary passed");
  }
  if (event == AnalyticsEvent::exception) {
    for (const char* key : {"$exception_list", "$exception_steps", "$debug_images"}) {
      if (cleaned->contains(key) && !(*cleaned)[key].is_array()) Fuzz::fail("a list key is no list");
    }
    if (cleaned->contains("$debug_images")) {
      for (const auto& image : (*cleaned)["$debug_images"]) checkNoFolders(image, "code_file");
    }
    if (cleaned->contains("$exception_list")) {
      for (const auto& entry : (*cleaned)["$exception_list"]) {
        const auto trace = entry.find("stacktrace");
        if (trace == entry.end() || !trace->is_object() || !trace->contains("frames")) continue;
        const auto& frames = (*trace)["frames"];
        if (!frames.is_array()) continue;
        for (const auto& frame : frames) {
          if (!frame.is_object()) continue;
          for (const char* key : {"package", "filename", "abs_path"}) checkNoFolders(frame, key);
        }
      }
    }
  }
  (void)UntypedJSON::write(*cleaned);
}
