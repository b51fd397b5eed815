/*
 * Tests the ticket, the top-level record, through two fixtures: a full one that must decode and
 * then encode back to the same JSON, and a minimal one that takes every default. Further tests
 * check which keys are required, how unknown enumeration texts fall back, and that equality covers
 * every nested field under canonical Unicode comparison. The rest cover the helpers: choosing the
 * primary target, choosing the nearest UI snapshot without 64-bit overflow, and building ticket
 * ids from UTC time plus four random characters.
 */
#include "KestrelProtocol/Model/Ticket.hpp"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>
#include <set>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::TicketTests {
namespace {

using namespace TestSupport;

// The extremes of the 64-bit range, used to check that snapshot distances and id dates do not
// overflow.
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// The minimal ticket with one key replaced by a JSON value, or removed when
// the value is empty.
std::string minimalWith(const std::string& key, const std::string& value) {
  // The fixture is parsed again on each call, so every case starts from the same minimal ticket.
  nlohmann::json object = nlohmann::json::parse(readFixture("ticket-minimal.json"));
  if (value.empty()) {
    object.erase(key);
  } else {
    object[key] = nlohmann::json::parse(value);
  }
  return object.dump();
}

Date date(const char* text) { return KestrelJSON::parseDate(text).value(); }

// All 20 keys a ticket can hold; the full fixture uses every one.
const std::set<std::string> allTicketKeys = {
    "id",      "createdAt", "mode",    "platform", "note",     "app",         "device",
    "screen",  "marks",     "targets", "attachments", "timeline", "console", "network",
    "health",  "state",     "viewTree", "uiSnapshots", "enrichment", "pendingReview"};

TEST(Ticket, FullFixtureDecodesAndWritesItselfBack) {
  const std::string text = readFixture("ticket.json");
  const Ticket ticket = decode<Ticket>(text);

  EXPECT_EQ(ticket.id, "20250304-050607-K7QZ");
  // `createdAt` is stored as microseconds since the epoch, and the fixture's millisecond fraction
  // becomes 089000.
  EXPECT_EQ(ticket.createdAt, Date::fromMicroseconds(1741064767089000));
  EXPECT_EQ(ticket.mode, CaptureMode::exact);
  EXPECT_EQ(ticket.platform, Platform::ios);
  EXPECT_EQ(ticket.note, (Note{"Pay button overlaps the total on small screens", Note::Source::voice, "en-US"}));
  EXPECT_EQ(ticket.device.darkMode, true);
  EXPECT_EQ(ticket.screen.value().route, "/cart/checkout");
  EXPECT_EQ(ticket.marks.at(0).clipMs, -1200);
  EXPECT_EQ(ticket.targets.at(0).source.value().line, 88);
  EXPECT_EQ(ticket.attachments.frames.at(0).image.mime, "image/jpeg");
  EXPECT_EQ(ticket.timeline.at(1).kind, Event::Kind::tap);
  EXPECT_EQ(ticket.console.at(0).level, LogLine::Level::warning);
  EXPECT_EQ(ticket.network.at(0).status, 422);
  EXPECT_EQ(ticket.health.value().hitches.at(0).ms, 140);
  EXPECT_EQ(ticket.state.at("user.tier"), "gold");
  EXPECT_EQ(ticket.viewTree, "UIWindow\n  CheckoutView\n    Button \"Pay\"");
  EXPECT_EQ(ticket.uiSnapshots.at(0).root.children.at(1).props.at("traits"), "button");
  EXPECT_EQ(ticket.enrichment.value().git.value().branch, "main");
  EXPECT_TRUE(ticket.pendingReview);

  // The full fixture holds every key and the ticket writes every key back, so a key dropped in
  // either direction shows up here.
  EXPECT_EQ(keysOf(text), allTicketKeys);
  EXPECT_EQ(encodedKeys(ticket), allTicketKeys);
  // Every key of the fixture is one the ticket writes, so decoding and
  // encoding again must reproduce it value for value, at every depth.
  for (const std::string& json : {compact(ticket), pretty(ticket)}) {
    // Comparing parsed JSON ignores white space and key order, so compact and pretty output must
    // both match the fixture.
    EXPECT_EQ(nlohmann::json::parse(json), nlohmann::json::parse(text)) << json;
  }
  EXPECT_NE(pretty(ticket).find(R"("/cart/checkout")"), std::string::npos);
  expectRoundTrip(ticket);
}

TEST(Ticket, MinimalFixtureTakesEveryDefault) {
  const Ticket ticket = decode<Ticket>(readFixture("ticket-minimal.json"));
  EXPECT_EQ(ticket.note, (Note{"", Note::Source::none, std::nullopt}));
  EXPECT_EQ(ticket.attachments, Attachments{});
  EXPECT_TRUE(ticket.marks.empty());
  EXPECT_TRUE(ticket.targets.empty());
  EXPECT_TRUE(ticket.timeline.empty());
  EXPECT_TRUE(ticket.console.empty());
  EXPECT_TRUE(ticket.network.empty());
  EXPECT_TRUE(ticket.state.empty());
  EXPECT_TRUE(ticket.uiSnapshots.empty());
  EXPECT_FALSE(ticket.pendingReview);
  // These four are the only top-level optionals; every other key has a default.
  EXPECT_FALSE(ticket.screen || ticket.health || ticket.viewTree || ticket.enrichment);

  std::set<std::string> written = allTicketKeys;
  for (const char* key : {"screen", "health", "viewTree", "enrichment"}) written.erase(key);
  // Keys with defaults are written even at their default values; only the four empty optionals are
  // left out.
  EXPECT_EQ(encodedKeys(ticket), written);
  const nlohmann::json encoded = nlohmann::json::parse(compact(ticket));
  EXPECT_EQ(encoded["note"], nlohmann::json::parse(R"({"text":"","source":"none"})"));
  EXPECT_EQ(encoded["pendingReview"], false);
  EXPECT_EQ(encoded["state"], nlohmann::json::object());
  // The date is written in UTC with three fractional digits and a `Z` suffix, even when the
  // fraction is zero.
  EXPECT_EQ(encoded["createdAt"], "2025-03-04T05:06:07.000Z");
  expectRoundTrip(ticket);

  // Null is read as missing for every key that has a default or is optional.
  nlohmann::json nulls = nlohmann::json::parse(readFixture("ticket-minimal.json"));
  for (const std::string& key : allTicketKeys) {
    // Only keys the minimal fixture leaves out get null, so every required key keeps its real
    // value.
    if (!nulls.contains(key)) nulls[key] = nullptr;
  }
  EXPECT_EQ(decode<Ticket>(nulls.dump()), ticket);
}

TEST(Ticket, RequiredKeysAndWrongValuesFailTheWholeTicket) {
  using Kind = DecodingError::Kind;
  const struct {
    const char* key;
    const char* value;  // empty: the key is removed
    Kind kind;
    const char* path;
  } cases[] = {
      {"createdAt", "", Kind::keyNotFound, ""},
      {"createdAt", "null", Kind::valueNotFound, "createdAt"},
      {"createdAt", R"("2025-03-04")", Kind::dataCorrupted, "createdAt"},
      {"createdAt", "1741064767", Kind::typeMismatch, "createdAt"},
      {"id", "", Kind::keyNotFound, ""},
      {"id", "null", Kind::valueNotFound, "id"},
      {"mode", "", Kind::keyNotFound, ""},
      {"mode", "1", Kind::typeMismatch, "mode"},
      {"platform", "null", Kind::valueNotFound, "platform"},
      {"app", "", Kind::keyNotFound, ""},
      {"device", "null", Kind::valueNotFound, "device"},
      {"note", R"({"text":"hi"})", Kind::keyNotFound, "note"},
      {"note", R"({"source":"typed"})", Kind::keyNotFound, "note"},
      {"note", R"("hi")", Kind::typeMismatch, "note"},
      {"pendingReview", R"("true")", Kind::typeMismatch, "pendingReview"},
      {"state", R"({"a":1})", Kind::typeMismatch, "state.a"},
      {"viewTree", "[]", Kind::typeMismatch, "viewTree"},
      {"marks", R"([{"points":[{"x":1}]}])", Kind::keyNotFound, "marks[0].points[0]"},
      {"uiSnapshots", R"([{"root":{"id":"n0","type":"window"}}])", Kind::keyNotFound, "uiSnapshots[0].root"},
      {"enrichment", R"({"candidates":[{"file":"a","line":"1","score":1}]})", Kind::typeMismatch,
       "enrichment.candidates[0].line"},
  };
  // A removed required key reports the empty top-level path. A date string with no time part is
  // `dataCorrupted` and a bare number is `typeMismatch`. `note` needs both `text` and `source`,
  // and `state` values must be strings, with errors reported as `state.a`.
  for (const auto& c : cases) {
    const DecodingError error = decodeError<Ticket>(minimalWith(c.key, c.value));
    EXPECT_EQ(error.kind(), c.kind) << c.key << " " << c.value << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.key << " " << c.value;
  }
  // The description quotes the rejected text.
  EXPECT_EQ(decodeError<Ticket>(minimalWith("createdAt", R"("2025-03-04")")).description(),
            "Unrecognized date 2025-03-04");
}

TEST(Ticket, UnknownEnumerationTextsFallBack) {
  const struct {
    const char* key;
    const char* value;
    std::string expected;  // the raw text decoded
  } cases[] = {
      {"mode", R"("exact")", "exact"},   {"mode", R"("Exact")", "quick"},
      {"mode", R"("")", "quick"},        {"platform", R"("flutter")", "other"},
      {"platform", R"("react-native")", "react-native"},
      {"platform", R"("iOS")", "other"}, {"platform", R"("macos")", "macos"},
      {"note", R"({"text":"t","source":"VOICE"})", "typed"},
      {"note", R"({"text":"t","source":"voice"})", "voice"},
      {"note", R"({"text":"t","source":"none"})", "none"},
  };
  // Decoding never fails on an unknown or mis-cased text: `mode` falls back to `quick`, `platform`
  // to `other` and `note.source` to `typed`.
  for (const auto& c : cases) {
    const Ticket ticket = decode<Ticket>(minimalWith(c.key, c.value));
    // Picks the raw text of whichever field the row changed.
    const std::string_view decoded = std::string_view(c.key) == "mode"       ? rawValue(ticket.mode)
                                     : std::string_view(c.key) == "platform" ? rawValue(ticket.platform)
                                                                             : rawValue(ticket.note.source);
    EXPECT_EQ(decoded, c.expected) << c.key << " " << c.value;
  }
  // Only decoding forgives: the raw-text initialisers stay exact.
  EXPECT_EQ(fromRawValue<CaptureMode>("Exact"), std::nullopt);
  EXPECT_EQ(fromRawValue<Platform>("flutter"), std::nullopt);
  EXPECT_EQ(fromRawValue<Note::Source>("VOICE"), std::nullopt);
  EXPECT_EQ(fromRawValue<Platform>("react-native"), Platform::reactNative);
  EXPECT_EQ(rawValue(Platform::reactNative), "react-native");
}

TEST(Ticket, EqualityCoversEveryFieldAndCanonicalText) {
  const Ticket base = decode<Ticket>(readFixture("ticket.json"));
  Ticket composed = base;
  Ticket decomposed = base;
  composed.note.text = "caf\u00e9";
  decomposed.note.text = "cafe\u0301";
  // Note text is compared after canonical Unicode normalisation: a precomposed é and e followed by
  // a combining acute are equal and hash alike.
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());

  Ticket other = base;
  other.uiSnapshots[0].root.children[0].frame.width += 1;
  EXPECT_NE(other, base);
  other = base;
  // A one-microsecond change in `createdAt` is enough to break equality.
  other.createdAt = Date::fromMicroseconds(base.createdAt.microsecondsSince1970 + 1);
  EXPECT_NE(other, base);
  other = base;
  other.enrichment.reset();
  EXPECT_NE(other, base);
}

TEST(Ticket, PrimaryTargetIsTheEarliestLowestRank) {
  const struct {
    std::vector<std::int64_t> ranks;
    std::optional<std::size_t> expected;
  } cases[] = {
      {{}, std::nullopt}, {{5}, 0}, {{2, 1, 1}, 1}, {{3, -1, 0, -1}, 1}, {{1, 1, 1}, 0}, {{4, 3, 2}, 2},
  };
  for (const auto& c : cases) {
    // Each target is labelled with its index, so the label shows which one was chosen.
    Ticket ticket;
    for (std::size_t i = 0; i < c.ranks.size(); ++i) {
      Target target;
      target.rank = c.ranks[i];
      target.label = std::to_string(i);
      ticket.targets.push_back(target);
    }
    const std::optional<Target> primary = ticket.primaryTarget();
    // Lowest rank wins and the first one wins ties: {3, −1, 0, −1} picks index 1, and {1, 1, 1}
    // picks index 0.
    ASSERT_EQ(primary.has_value(), c.expected.has_value()) << ::testing::PrintToString(c.ranks);
    if (primary) {
      EXPECT_EQ(primary->label, std::to_string(*c.expected)) << ::testing::PrintToString(c.ranks);
    }
  }
}

TEST(Ticket, SnapshotIsTheEarliestNearestWithoutOverflow) {
  const struct {
    std::vector<std::int64_t> times;
    std::optional<std::int64_t> moment;
    std::optional<std::size_t> expected;
  } cases[] = {
      {{}, 5, std::nullopt},
      {{}, std::nullopt, std::nullopt},
      {{100, 300, 500}, 200, 0},
      {{100, 300, 500}, std::nullopt, 0},
      {{100, 300, 500}, 10000, 2},
      {{100, 300, 500}, 400, 1},
      {{100, 300, 500}, -50, 0},
      {{500, 300, 100}, 200, 1},
      {{-100, 100}, std::nullopt, 0},
      // Distances across the whole 64-bit range.
      {{int64Max, int64Min}, int64Min, 1},
      {{int64Min, int64Max}, int64Max, 1},
      {{int64Max, 0}, int64Min, 1},
      {{int64Min, 0}, int64Max, 1},
      {{int64Min, int64Max}, std::nullopt, 1},  // |min| is one more than max
      {{int64Max, int64Min}, -1, 1},
      {{int64Max, int64Min}, 0, 0},
  };
  for (const auto& c : cases) {
    // The index is stored in `framework`, since the other snapshot fields stay at their defaults.
    Ticket ticket;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      ticket.uiSnapshots.push_back(UISnapshot{c.times[i], "s" + std::to_string(i), Size{}, UINode{}});
    }
    const auto label = ::testing::PrintToString(c.times) + " @ " + ::testing::PrintToString(c.moment);
    // Nearest by |t − moment|, with the earliest index winning ties ({500, 300, 100} at 200 picks
    // index 1). With no moment the rows pick as if the moment were 0: {int64Min, int64Max} picks
    // `int64Max`. Distances such as int64Max − int64Min do not fit in a signed 64-bit value, so
    // these rows check that the comparison does not overflow.
    const std::optional<UISnapshot> nearest = ticket.snapshot(c.moment);
    ASSERT_EQ(nearest.has_value(), c.expected.has_value()) << label;
    if (nearest) {
      EXPECT_EQ(nearest->framework, "s" + std::to_string(*c.expected)) << label;
    }
  }
}

// Sets TZ for one scope: the id is in UTC whatever the machine's zone.
class ScopedTimeZone {
 public:
  // Keeps the previous TZ so the destructor can restore it, or unset it if there was none; `tzset`
  // makes the C library reread the variable after each change.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was unset on entry.
  std::optional<std::string> saved_;
};

TEST(Ticket, MakeIDIsUTCTimeAndFourAlphabetCharacters) {
  // A zone fourteen hours ahead of UTC moves the calendar day, so any use of local time would
  // change the expected prefixes.
  const ScopedTimeZone zone("Pacific/Kiritimati");  // UTC+14
  // Four characters from a set of 32: digits and capitals without I, L, O and U.
  const std::regex suffix("-[0-9A-HJKMNP-TV-Z]{4}$");
  const struct {
    Date date;
    const char* prefix;
  } cases[] = {
      {date("2025-03-04T05:06:07Z"), "20250304-050607-"},
      {date("2025-03-04T05:06:07.999Z"), "20250304-050607-"},
      {date("2025-03-04T07:06:07+02:00"), "20250304-050607-"},
      {Date::fromMicroseconds(-1), "19691231-235959-"},
      {date("1900-02-28T23:00:00Z"), "19000228-230000-"},
      {date("0000-01-01T00:00:00Z"), "00000101-000000-"},
      {date("9999-12-31T23:59:59.999Z"), "99991231-235959-"},
      // Beyond four-digit years the year simply takes more digits.
      {Date::fromMicroseconds(Date::endWritableMicroseconds), "100000101-000000-"},
      {Date::fromMicroseconds(Date::firstWritableMicroseconds - 1), "-0011231-235959-"},
      {Date::fromMicroseconds(int64Max), "2942470110-040054-"},
      {Date::fromMicroseconds(int64Min), "-2903081221-195905-"},
  };
  // A time of −1 µs gives the last second before the epoch, so the conversion rounds toward
  // earlier time, not toward zero. Years outside four digits use more digits or a minus sign.
  for (const auto& c : cases) {
    const std::string id = Ticket::makeID(c.date);
    EXPECT_THAT(id, ::testing::StartsWith(c.prefix));
    // The prefix plus exactly four characters, and nothing after them.
    EXPECT_EQ(id.size(), std::string(c.prefix).size() + 4) << id;
    EXPECT_TRUE(std::regex_search(id, suffix)) << id;
  }
}

TEST(Ticket, MakeIDDrawsFreshCharactersEachTime) {
  const Date when = date("2025-03-04T05:06:07Z");
  std::set<std::string> ids;
  std::set<char> used;
  for (int i = 0; i < 200; ++i) {
    const std::string id = Ticket::makeID(when);
    ids.insert(id);
    // The first 16 characters are the date-time prefix with its two dashes, which holds only for
    // four-digit years.
    for (char c : id.substr(16)) {
      EXPECT_NE(Ticket::idAlphabet.find(c), std::string_view::npos) << id;
      used.insert(c);
    }
  }
  // 32^4 possible endings: a handful of repeats at most. In 800 uniform
  // draws every character shows up but with a chance of about 3e-10.
  EXPECT_GT(ids.size(), 190u);
  // Every character of `idAlphabet` must appear at least once, which shows the random draw covers
  // the whole alphabet.
  EXPECT_EQ(used.size(), Ticket::idAlphabet.size());
}

TEST(Ticket, HasClipMediaOnlyWithVideoOrFrameData) {
  // A default ticket has neither a clip nor frames.
  Ticket ticket;
  EXPECT_FALSE(ticket.hasClipMedia());
  ticket.attachments.screenshot = ImageData{"image/png", 1, 1, "AA=="};  // not part of a clip
  ticket.attachments.clip = VideoData{};
  ticket.attachments.frames = {Frame{0, ImageData{}}};
  // A screenshot, a clip with no data and a frame whose image is empty do not count as clip media.
  EXPECT_FALSE(ticket.hasClipMedia());
  ticket.attachments.frames.push_back(Frame{1, ImageData{"image/png", 1, 1, "AA=="}});
  // One frame with image data is enough.
  EXPECT_TRUE(ticket.hasClipMedia());
  ticket.attachments.frames.clear();
  ticket.attachments.clip->base64 = "AAAA";
  // Clip data counts on its own, even with no frames.
  EXPECT_TRUE(ticket.hasClipMedia());
}

}  // namespace
}  // namespace Kestrel::TicketTests
