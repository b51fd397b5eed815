/*
 * Turns one ticket folder into its list row. parse looks up the crop and screenshot image names,
 * reads ticket.json, decodes it into the light view and hands that to entryFromLight.
 * entryFromLight fills a TicketEntry field by field, taking the source location from lightLocation
 * and the other files from lightOtherFiles, and builds the search text last. When the text cannot
 * be read or decoded, a fallback row dates itself from the id through dateFromID, else from the
 * folder's modification time, else distantPast. dateFromID reads the id's first two dash-separated
 * pieces with signedDecimal and daysFromCivil.
 */
#include "KestrelCore/TicketStore/TicketIndexerLight.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Model/DeviceNames.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

// Each line binds the listed fields of one light record to JSON keys of the same names; these are
// the only keys the view decodes.
KESTREL_DEFINE_RECORD(TicketIndexer::Light::NoteBody, KESTREL_FIELD(text))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::App, KESTREL_FIELD(name), KESTREL_FIELD(version), KESTREL_FIELD(build),
                      KESTREL_FIELD(configuration))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Device, KESTREL_FIELD(name), KESTREL_FIELD(model),
                      KESTREL_FIELD(osName), KESTREL_FIELD(osVersion))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Mark, KESTREL_FIELD(note))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Target, KESTREL_FIELD(rank), KESTREL_FIELD(source))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Line, KESTREL_FIELD(level))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Request, KESTREL_FIELD(status), KESTREL_FIELD(error))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Candidate, KESTREL_FIELD(file), KESTREL_FIELD(line))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Code, KESTREL_FIELD(file))
KESTREL_DEFINE_RECORD(TicketIndexer::Light::Enrichment, KESTREL_FIELD(projectRoot), KESTREL_FIELD(deliveredTo),
                      KESTREL_FIELD(candidates), KESTREL_FIELD(code))
KESTREL_DEFINE_RECORD(TicketIndexer::Light, KESTREL_FIELD(createdAt), KESTREL_FIELD(mode), KESTREL_FIELD(platform),
                      KESTREL_FIELD(note), KESTREL_FIELD(app), KESTREL_FIELD(device), KESTREL_FIELD(marks),
                      KESTREL_FIELD(targets), KESTREL_FIELD(console), KESTREL_FIELD(network),
                      KESTREL_FIELD(enrichment), KESTREL_FIELD(pendingReview))

namespace TicketIndexer {
namespace {

struct LightLocation {
  std::optional<std::string> file;
  std::int64_t line = 0;
};

// Among the targets with a source, the lowest rank wins (no rank counts as
// last, the earlier wins a tie); without any, only the first candidate is
// looked at, and only when it names a file.
LightLocation lightLocation(const Light& light) {
  const Light::Target* best = nullptr;
  if (light.targets) {
    for (const Light::Target& target : *light.targets) {
      if (!target.source) continue;
      const std::int64_t rank = target.rank.value_or(std::numeric_limits<std::int64_t>::max());
      // The comparison is strict, so a later target of equal rank never replaces an earlier one.
      // For example, with ranks none then 2, the second wins because 2 is below the maximum.
      if (best == nullptr || rank < best->rank.value_or(std::numeric_limits<std::int64_t>::max())) best = &target;
    }
  }
  if (best != nullptr) return {best->source->file, best->source->line};
  if (light.enrichment && light.enrichment->candidates && !light.enrichment->candidates->empty()) {
    const Light::Candidate& first = light.enrichment->candidates->front();
    // A candidate without a line gets 0, which entryFromLight then treats as no line.
    if (first.file) return {first.file, first.line.value_or(0)};
  }
  return {};
}

// Gathers every target's source file, then the enrichment's code file, and drops the location file
// and repeats. For example, with sources a, b, a, code c and location a, the result is [b, c].
std::vector<std::string> lightOtherFiles(const Light& light, const std::optional<std::string>& locationFile) {
  std::vector<std::string> collected;
  if (light.targets) {
    for (const Light::Target& target : *light.targets) {
      if (target.source) collected.push_back(target.source->file);
    }
  }
  if (light.enrichment && light.enrichment->code && light.enrichment->code->file) {
    collected.push_back(*light.enrichment->code->file);
  }
  std::vector<std::string> files;
  std::unordered_set<std::string> seen;
  for (std::string& file : collected) {
    if (locationFile && file == *locationFile) continue;
    // Moving is possible because collected is local and each string is visited once; only the
    // first occurrence is kept.
    if (seen.insert(file).second) files.push_back(std::move(file));
  }
  return files;
}

TicketEntry entryFromLight(const Light& light, const std::string& id) {
  TicketEntry entry;
  entry.id = id;
  // A missing createdAt falls back to the moment in the id, then to distantPast.
  entry.createdAt = light.createdAt ? *light.createdAt : dateFromID(id).value_or(distantPast);
  if (light.note && light.note->text) entry.note = *light.note->text;
  if (light.marks) {
    for (const Light::Mark& mark : *light.marks) {
      if (!mark.note) continue;
      const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(*mark.note);
      // Blank notes are skipped here, but markCount below still counts every mark.
      if (!trimmed.empty()) entry.markNotes.emplace_back(trimmed);
    }
    entry.markCount = static_cast<std::int64_t>(light.marks->size());
  }
  const LightLocation location = lightLocation(light);
  entry.locationFile = location.file;
  // A line is kept only when it is positive and a file is present.
  if (location.file && location.line > 0) entry.locationLine = location.line;
  entry.otherFiles = lightOtherFiles(light, entry.locationFile);
  if (light.enrichment) {
    entry.projectRoot = light.enrichment->projectRoot;
    entry.agent = light.enrichment->deliveredTo;
  }
  if (light.app) {
    // The name becomes empty only when an app object exists without a name; with no app object it
    // is left as it is.
    entry.appName = light.app->name.value_or("");
    entry.appVersion = light.app->version;
    entry.appBuild = light.app->build;
    entry.configuration = light.app->configuration;
  }
  if (light.device) {
    const Light::Device& device = *light.device;
    // The display name is derived only when a model is given; otherwise the raw name is used,
    // which may also be absent.
    entry.deviceName = device.model ? DeviceNames::display(*device.model, device.osName.value_or(""), device.name)
                                    : device.name;
    entry.deviceModel = device.model;
    entry.osName = device.osName;
    entry.osVersion = device.osVersion;
  }
  entry.platform = light.platform.value_or(Platform::other);
  entry.mode = light.mode.value_or(CaptureMode::quick);
  entry.pendingReview = light.pendingReview.value_or(false);
  if (light.console) {
    entry.consoleCount = static_cast<std::int64_t>(light.console->size());
    entry.consoleProblems = std::count_if(light.console->begin(), light.console->end(), [](const Light::Line& line) {
      // A line without a level counts as info. Example: levels info, warning and none give one
      // problem.
      return line.level.value_or(LogLine::Level::info) >= LogLine::Level::warning;
    });
  }
  if (light.network) {
    entry.networkCount = static_cast<std::int64_t>(light.network->size());
    entry.networkFailed = std::count_if(light.network->begin(), light.network->end(), [](const Light::Request& r) {
      // A request fails on any error or on a status of 400 or more; a missing status counts as 0.
      // Example: 404 counts, and 200 with an error counts too.
      return r.error.has_value() || r.status.value_or(0) >= 400;
    });
  }
  // This must come after every searchable field above has been set.
  entry.rebuildSearchText();
  return entry;
}

// Any kind of entry counts: the names are only shown, never opened here.
std::optional<std::string> firstPresent(const std::filesystem::path& folder, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    struct stat info {};
    // lstat makes a link count even when it points nowhere. The first name in the list's order
    // wins.
    if (::lstat((folder / name).c_str(), &info) == 0) return std::string(name);
  }
  return std::nullopt;
}

// To the millisecond, as every date of a row is kept.
std::optional<Date> folderModified(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  // Whole milliseconds, then microseconds, so anything below a millisecond is dropped. Example:
  // tv_sec 10 and tv_nsec 123456789 give 10123 ms, which is 10123000 µs.
  return Date::fromMicroseconds((static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000) *
                                1000);
}

// "+20250304" reads as the platform's integer parsing reads it: digits with
// one optional sign.
std::optional<std::int64_t> signedDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign on its own, such as "+", is refused.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');  // at most 8 digits: no overflow
  }
  return negative ? -value : value;
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Counting years from March puts the leap day at the end of the year.
  year -= month <= 2 ? 1 : 0;
  // Floor division keeps the era right for negative years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // Example: 1970-03-01 gives era 4, yearOfEra 370, dayOfYear 0 and dayOfEra 135139; 584388 +
  // 135139 − 719468 = 59.
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<Date> dateFromID(std::string_view id) {
  std::vector<std::string_view> pieces;
  // Empty pieces are skipped and at most two are kept. For example, "20250304-050607-K7QZ" gives
  // "20250304" and "050607".
  for (std::size_t start = 0; start <= id.size() && pieces.size() < 2;) {
    const std::size_t dash = id.find('-', start);
    const std::size_t end = dash == std::string_view::npos ? id.size() : dash;
    if (end > start) pieces.push_back(id.substr(start, end - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (pieces.size() < 2 || pieces[0].size() != 8 || pieces[1].size() != 6) return std::nullopt;
  const auto d = signedDecimal(pieces[0]);
  const auto t = signedDecimal(pieces[1]);
  // A sign is accepted by the parser, but negative values are refused here.
  if (!d || !t || *d < 0 || *t < 0) return std::nullopt;
  // For example, 20250304 splits into year 2025, month 3 and day 4.
  const std::int64_t year = *d / 10000, month = (*d / 100) % 100, day = *d % 100;
  const std::int64_t hour = *t / 10000, minute = (*t / 100) % 100, second = *t % 100;
  // Impossible components are refused rather than rolled over into another day.
  static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] || hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  // The table allows 29 February for every year, so that day is checked against the leap rule
  // here. For example, 1900 is refused because it is divisible by 100 and not by 400.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return Date::fromMicroseconds(seconds * 1'000'000);
}

std::optional<TicketEntry> entryFromText(std::string_view text, const std::string& id) {
  std::optional<Light> light;
  try {
    // Only a DecodingError becomes absence; anything else that is thrown reaches the caller.
    light = KestrelJSON::decoder().decode<Light>(text);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
  return entryFromLight(*light, id);
}

TicketEntry parse(const std::filesystem::path& folder, const std::string& id) {
  // The image names are looked up whether or not ticket.json can be read, so the fallback row
  // still shows them.
  const std::optional<std::string> cropFile = firstPresent(folder, {"crop.png", "crop.jpg"});
  const std::optional<std::string> screenshotFile =
      firstPresent(folder, {"screenshot.jpg", "screenshot.png", "clean.png", "clean.jpg"});
  std::optional<TicketEntry> entry;
  if (auto text = Files::readRegular(folder / "ticket.json", maxTicketJSONBytes, false)) entry = entryFromText(*text, id);
  if (!entry) {
    entry.emplace();
    entry->id = id;
    std::optional<Date> created = dateFromID(id);
    // The folder's modification time is used only when the id holds no valid moment.
    if (!created) created = folderModified(folder);
    entry->createdAt = created.value_or(distantPast);
    entry->appName = unreadableAppName;
    // The fallback row is recognised by unreadableAppName; its platform and mode are fixed values.
    entry->platform = Platform::ios;
    entry->mode = CaptureMode::quick;
    entry->rebuildSearchText();
  }
  // The image names are not searched: the search text stays as made.
  entry->cropFile = cropFile;
  entry->screenshotFile = screenshotFile;
  // Moves the entry out of the optional rather than copying it.
  return std::move(*entry);
}

}  // namespace TicketIndexer
}  // namespace Kestrel
