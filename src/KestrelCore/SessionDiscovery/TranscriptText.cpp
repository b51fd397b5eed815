/*
 * Converts parsed transcript values into untyped JSON or into sorted compact text, and reads
 * timestamps. untypedValue and writeSorted walk a JSONValue tree recursively by kind. jsonLines
 * and forEachJSONLine pass each object line through untypedValue. Timestamps in the two fixed UTC
 * shapes are decoded by hand, and any other shape goes to the general ISO 8601 reader.
 */
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptLines.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Each array item and member value is converted by a recursive call, building a new tree that
// holds its own copies of the text.
nlohmann::json untypedValue(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::null: return nullptr;
    case JSONValue::Kind::boolean: return value.boolean();
    case JSONValue::Kind::integer: return value.integer();
    case JSONValue::Kind::largeInteger: return value.largeInteger();
    case JSONValue::Kind::number: return value.number();
    case JSONValue::Kind::string: return std::string(value.text());
    case JSONValue::Kind::array: {
      nlohmann::json items = nlohmann::json::array();
      value.forEachItem([&](std::size_t, const JSONValue& item) { items.push_back(untypedValue(item)); });
      return items;
    }
    case JSONValue::Kind::object: {
      nlohmann::json members = nlohmann::json::object();
      // The first of repeated keys counts, as everywhere a member is looked up.
      value.forEachMember(
          [&](std::string_view key, const JSONValue& item) { members.emplace(std::string(key), untypedValue(item)); });
      return members;
    }
  }
  return nullptr;
}

void writeSorted(JSONWriter& writer, const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::null: writer.null(); break;
    case JSONValue::Kind::boolean: writer.boolean(value.boolean()); break;
    case JSONValue::Kind::integer: writer.integer(value.integer()); break;
    case JSONValue::Kind::largeInteger: writer.unsignedInteger(value.largeInteger()); break;
    case JSONValue::Kind::number: writer.number(value.number()); break;
    case JSONValue::Kind::string: writer.string(value.text()); break;
    case JSONValue::Kind::array:
      writer.beginArray();
      value.forEachItem([&](std::size_t, const JSONValue& item) { writeSorted(writer, item); });
      writer.endArray();
      break;
    case JSONValue::Kind::object: {
      std::vector<JSONValue::Member> members;
      members.reserve(value.sizeHint());
      value.forEachMember([&](std::string_view key, const JSONValue& item) {
        // Keys are kept as a pointer and a length into the source value, which outlives this
        // vector.
        members.push_back({item, key.data(), key.size()});
      });
      // Byte order of UTF-8 is code point order; a repeated key keeps its
      // first value only, as a member lookup would.
      std::stable_sort(members.begin(), members.end(),
                       [](const JSONValue::Member& a, const JSONValue::Member& b) { return a.key() < b.key(); });
      writer.beginObject();
      for (std::size_t i = 0; i < members.size(); ++i) {
        // {"b":1,"a":2,"b":3} writes {"a":2,"b":1}: the stable sort leaves the first b ahead of
        // the second, which is skipped here.
        if (i > 0 && members[i].key() == members[i - 1].key()) continue;
        writer.key(members[i].key());
        writeSorted(writer, members[i].value);
      }
      writer.endObject();
      break;
    }
  }
}

// Two ASCII digits as a number, or -1.
constexpr int twoDigits(const char* at) {
  // Unsigned subtraction makes any byte below '0' wrap to a large value, so one comparison with 9
  // rejects bytes on both sides of the digit range.
  const unsigned a = static_cast<unsigned char>(at[0]) - '0', b = static_cast<unsigned char>(at[1]) - '0';
  return a > 9 || b > 9 ? -1 : static_cast<int>(a * 10 + b);
}

constexpr bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counting years from March puts the leap day at the year's end, so the day-of-year formula
  // needs no leap test. 1970-03-01 gives era 4, year of era 370, day of year 0 and day of era
  // 135139, and 584388 + 135139 - 719468 = 59.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The two shapes that end in Z, read by digit arithmetic alone: they are on
// every transcript line.
std::optional<Date> quickTimestamp(std::string_view text) {
  // The text is 20 bytes for "2024-05-06T07:08:09Z" and 24 for "2024-05-06T07:08:09.123Z". Any
  // other length, such as an offset or another fraction width, goes to the general reader.
  if (text.size() != 20 && text.size() != 24) return std::nullopt;
  const char* s = text.data();
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || text.back() != 'Z') {
    return std::nullopt;
  }
  const int century = twoDigits(s), yy = twoDigits(s + 2), month = twoDigits(s + 5), day = twoDigits(s + 8),
            hour = twoDigits(s + 11), minute = twoDigits(s + 14), second = twoDigits(s + 17);
  if (century < 0 || yy < 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  const int year = century * 100 + yy;
  if (year < 1970) return std::nullopt;
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Day ranges are checked per month, so "2023-02-29" is refused here while "2024-02-29" passes.
  const int length = month == 2 && isLeapYear(year) ? 29 : monthDays[month - 1];
  if (day > length) return std::nullopt;
  std::int64_t millisecond = 0;
  if (text.size() == 24) {
    if (s[19] != '.') return std::nullopt;
    const unsigned digit = static_cast<unsigned char>(s[22]) - '0';
    const int first = twoDigits(s + 20);
    if (first < 0 || digit > 9) return std::nullopt;
    // ".123" gives 12 from the first two digits, times 10, plus 3.
    millisecond = first * 10 + digit;
  }
  const std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second;
  return Date::fromMicroseconds((seconds * 1000 + millisecond) * 1000);
}

}  // namespace

// A value the writer refuses with EncodingError yields no text rather than a partial string.
std::optional<std::string> TranscriptLines::compactText(const JSONValue& value) {
  JSONWriter writer;
  try {
    writeSorted(writer, value);
  } catch (const EncodingError&) {
    return std::nullopt;
  }
  return writer.take();
}

namespace SessionDiscovery {

std::vector<nlohmann::json> jsonLines(std::string_view text) {
  std::vector<nlohmann::json> objects;
  forEachJSONLine(text, [&](nlohmann::json& object) { objects.push_back(std::move(object)); });
  return objects;
}

void forEachJSONLine(std::string_view text, const std::function<void(nlohmann::json&)>& visit) {
  TranscriptLines::forEachObject(text, [&](std::string_view, const JSONValue& object) {
    // A new untyped value is built per line, so the visitor may move from it or change it without
    // touching the parsed line.
    nlohmann::json value = untypedValue(object);
    visit(value);
  });
}

std::string clip(std::string_view text) {
  // Text with no non-empty line, such as "\n\n", falls back to itself before shortening.
  const std::string_view line = TranscriptLines::firstPiece(text).value_or(text);
  return SessionText::shortened(line, clipLength);
}

std::optional<Date> parseTimestamp(std::string_view text) {
  // The quick reader handles the common shapes; the slower ISO 8601 parse runs only when it
  // declines.
  if (auto quick = quickTimestamp(text)) return quick;
  return Date::parseISO8601(text);
}

}  // namespace SessionDiscovery
}  // namespace Kestrel
