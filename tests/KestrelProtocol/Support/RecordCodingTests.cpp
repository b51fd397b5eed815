// The coding rule itself, on a record built only for these tests, so every
// field kind and departure is covered in one place.

#include "KestrelProtocol/Internal/RecordCoding.hpp"

#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel {
namespace RecordCodingTests {

// The defaulted and lenient flags on fieldsText, lenientColor and lenientWhere are set in the
// KESTREL_DEFINE_RECORD list below. The initializers here are what those fields keep when their
// key is missing or unreadable.
struct Sample {
  enum class Color { red, green };

  std::string text;
  std::int64_t count = 0;
  double ratio = 0;
  bool flag = false;
  Date at;
  // Color reads and writes as text through the EnumText specialization below. Unknown text fails
  // as dataCorrupted, while a number fails as typeMismatch.
  Color color = Color::red;
  // When absent, note is left out of the output; a JSON null reads as absent.
  std::optional<std::string> note;
  std::vector<std::int64_t> list;
  TextMap map;
  std::optional<Point> where;
  // Because this field is defaulted, a missing key or a null keeps "default", as the withNulls
  // decode shows.
  std::string fallbackText = "default";
  // Because this field is lenient, a wrong text, a wrong kind and a null all keep green.
  Color lenientColor = Color::green;
  std::optional<Point> lenientWhere;

  KESTREL_RECORD(Sample)
};

// The departures a record can take from the plain rule.
struct Departures {
  std::string code;                     // an integer reads as its decimal text
  std::int64_t count = 1;               // anything unreadable is 1
  std::map<std::string, Point> shapes;  // a map from text to records
  std::optional<std::string> label;     // written as null when absent
  std::string cache = "unset";          // not part of the value

  KESTREL_RECORD(Departures)
};

// Sets of texts and of numbers.
struct Tagged {
  std::set<std::string> tags;
  // Only numbers is optional. A document without tags fails with keyNotFound even when numbers is
  // present.
  std::optional<std::set<std::int64_t>> numbers;

  KESTREL_RECORD(Tagged)
};

// A long list of records, decoded on the parallel loop.
struct Drawing {
  // Items may be decoded on several threads, but the tests require the result order and the
  // reported error to match a decode done in order.
  std::vector<Point> points;

  KESTREL_RECORD(Drawing)
};

// This is the reader for non-string values of code. An integer becomes its decimal text, for
// example -7 becomes "-7". Any other kind, such as 1.5, true or [], fails as a type mismatch at
// "code".
inline std::string decimalText(const JSONValue& value) {
  if (value.kind() == JSONValue::Kind::integer) return std::to_string(value.integer());
  throw DecodingError::typeMismatch("String", value.describe());
}

}  // namespace RecordCodingTests

template <>
struct EnumText<RecordCodingTests::Sample::Color> {
  static constexpr std::string_view typeName = "Color";
  // The texts are listed in the same order as the enumerators, red then green.
  static constexpr std::array<std::string_view, 2> raw = {"red", "green"};
};

// The compact output writes keys in this list's order, as the encoding test shows; pretty output
// sorts them instead.
KESTREL_DEFINE_RECORD(RecordCodingTests::Sample, KESTREL_FIELD(text), KESTREL_FIELD(count), KESTREL_FIELD(ratio), KESTREL_FIELD(flag),
                      KESTREL_FIELD(at), KESTREL_FIELD(color), KESTREL_FIELD(note), KESTREL_FIELD(list),
                      KESTREL_FIELD(map), KESTREL_FIELD(where), KESTREL_FIELD(fallbackText).defaulted(),
                      KESTREL_FIELD(lenientColor).lenient(), KESTREL_FIELD(lenientWhere).lenient())

KESTREL_DEFINE_RECORD(RecordCodingTests::Departures,
                      KESTREL_FIELD(code).readsOtherTypesWith(&RecordCodingTests::decimalText),
                      KESTREL_FIELD(count).lenient(), KESTREL_FIELD(shapes).defaulted(),
                      KESTREL_FIELD(label).nullWhenAbsent(), KESTREL_UNCODED(cache))

KESTREL_DEFINE_RECORD(RecordCodingTests::Tagged, KESTREL_FIELD(tags), KESTREL_FIELD(numbers))

KESTREL_DEFINE_RECORD(RecordCodingTests::Drawing, KESTREL_FIELD(points).itemsDecodedInParallel())

}  // namespace Kestrel

namespace Kestrel::RecordCodingTests {
namespace {

using namespace TestSupport;

// A minimal valid document with `extra` members spliced in (later keys win).
std::string sampleJSON(const std::string& extra = "") {
  // The object is left open so that extra members can be appended after a comma. Where a key
  // repeats, the later one wins; for example, appending "count":9 decodes count as 9.
  std::string json = R"({"text":"a/b","count":3,"ratio":0.5,"flag":true,"at":"2025-03-04T05:06:07.089Z",)"
                     R"("color":"green","list":[1,2],"map":{"k":"v"})";
  // An empty extra adds no comma, so the base document stays valid JSON.
  if (!extra.empty()) json += "," + extra;
  return json + "}";
}

// This decode of the unmodified document is the baseline that most tests copy and compare against.
Sample sample() { return decode<Sample>(sampleJSON()); }

TEST(RecordCoding, DecodesEveryFieldKindAndAppliesDefaults) {
  const Sample s = sample();
  EXPECT_EQ(s.text, "a/b");
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.ratio, 0.5);
  EXPECT_TRUE(s.flag);
  EXPECT_EQ(s.at.iso8601(), "2025-03-04T05:06:07.089Z");
  EXPECT_EQ(s.color, Sample::Color::green);
  EXPECT_FALSE(s.note.has_value());
  EXPECT_EQ(s.list, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(s.map, (TextMap{{"k", "v"}}));
  EXPECT_EQ(s.fallbackText, "default");
  EXPECT_EQ(s.lenientColor, Sample::Color::green);
  expectRoundTrip(s);

  // The nulls on note, where and fallbackText read as missing, and the unknown key x is skipped.
  // That leaves a value equal to the baseline.
  const Sample withNulls = decode<Sample>(sampleJSON(R"("note":null,"where":null,"fallbackText":null,"x":[{}])"));
  EXPECT_EQ(withNulls, s);  // null reads as missing; unknown keys are ignored
}

TEST(RecordCoding, EncodingWritesRequiredFieldsAndOnlyPresentOptionals) {
  Sample s = sample();
  s.list.clear();
  s.map.clear();
  // Empty list and map are still written, while absent note and where are left out. The defaulted
  // and lenient fields are written with their current values.
  EXPECT_EQ(compact(s),
            R"({"text":"a/b","count":3,"ratio":0.5,"flag":true,"at":"2025-03-04T05:06:07.089Z","color":"green",)"
            R"("list":[],"map":{},"fallbackText":"default","lenientColor":"green"})");
  // An empty string still counts as present, so note is written.
  s.note = "";
  s.where = Point{1, 2};
  EXPECT_TRUE(encodedKeys(s).contains("note"));
  EXPECT_TRUE(encodedKeys(s).contains("where"));
}

TEST(RecordCoding, PrettyOutputSortsKeysAtEveryDepthAndKeepsSlashesPlain) {
  Sample s = sample();
  s.where = Point{1, 2};
  s.map = {{"zeta", "1"}, {"alpha", "2"}};
  const std::string text = pretty(s);
  // The default encoder writes slashes plain, without a backslash.
  EXPECT_EQ(text.find("\\/"), std::string::npos);
  EXPECT_NE(text.find("\"a/b\""), std::string::npos);
  EXPECT_NE(text.find('\n'), std::string::npos);
  std::vector<std::string> order;
  // The loop matches a newline, two spaces and a quote, which finds only keys one level deep under
  // two-space indenting; deeper keys have more spaces before their quote. The offset pos + 4 skips
  // those four characters, and the key runs to the next quote, so "\n  \"at\"" yields at.
  for (std::size_t pos = text.find("\n  \""); pos != std::string::npos; pos = text.find("\n  \"", pos + 1)) {
    order.push_back(text.substr(pos + 4, text.find('"', pos + 4) - pos - 4));
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << text;
  // Keys of the nested map are sorted too, with alpha before zeta although zeta was given first.
  EXPECT_LT(text.find("\"alpha\""), text.find("\"zeta\""));
  EXPECT_LT(text.find("\"x\""), text.find("\"y\""));
  // Pretty output is still the same document.
  EXPECT_EQ(nlohmann::json::parse(text), nlohmann::json::parse(compact(s)));

  // The slash-escaping encoder writes the text as a\/b, and decoding reads it back as a/b.
  const std::string escaped = KestrelJSON::slashEscapingEncoder().encode(s);
  EXPECT_NE(escaped.find(R"("a\/b")"), std::string::npos);
  EXPECT_EQ(decode<Sample>(escaped), s);
}

TEST(RecordCoding, IntegersMustBeWholeAndFitIn64Bits) {
  struct Case {
    const char* value;
    bool ok;
    std::int64_t expected;
  };
  // A number is accepted when its value is whole and lies in [INT64_MIN, INT64_MAX], so 3.0 and
  // 3e2 pass. 9223372036854775808 is one past INT64_MAX, and 1e20 and the larger values also
  // overflow. Strings and booleans are rejected even when they look numeric.
  const Case cases[] = {
      {"3", true, 3},
      {"-0", true, 0},
      {"3.0", true, 3},
      {"3e2", true, 300},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"3.5", false, 0},
      {"9223372036854775808", false, 0},
      {"18446744073709551615", false, 0},
      {"1e20", false, 0},
      {"99999999999999999999999", false, 0},
      {"\"3\"", false, 0},
      {"true", false, 0},
  };
  for (const auto& c : cases) {
    const std::string json = sampleJSON(std::string(R"("count":)") + c.value);
    if (c.ok) {
      EXPECT_EQ(decode<Sample>(json).count, c.expected) << c.value;
    } else {
      EXPECT_THROW((void)decode<Sample>(json), DecodingError) << c.value;
    }
  }
  // A double field takes an integer, so 7 reads as 7.0.
  EXPECT_EQ(decode<Sample>(sampleJSON(R"("ratio":7)")).ratio, 7.0);  // integers read as doubles
  // The message quotes the number exactly as written in the document, for both overflow and
  // fractions.
  EXPECT_EQ(decodeError<Sample>(sampleJSON(R"("count":9223372036854775808)")).description(),
            "Parsed JSON number <9223372036854775808> does not fit in Int64.");
  EXPECT_EQ(decodeError<Sample>(sampleJSON(R"("count":3.5)")).description(),
            "Parsed JSON number <3.5> does not fit in Int64.");
}

TEST(RecordCoding, WrongKindsFailWithTheKeyPath) {
  struct Case {
    const char* extra;
    DecodingError::Kind kind;
    const char* path;
  };
  // Paths put list indexes in brackets and map keys and nested fields after dots, as in list[2],
  // map.k and where.y. A missing key inside where is reported at where itself. A null for a
  // required field is valueNotFound rather than typeMismatch, and a numeric timestamp for a date
  // is a type mismatch.
  const Case cases[] = {
      {R"("text":5)", DecodingError::Kind::typeMismatch, "text"},
      {R"("flag":1)", DecodingError::Kind::typeMismatch, "flag"},
      {R"("color":"blue")", DecodingError::Kind::dataCorrupted, "color"},
      {R"("color":1)", DecodingError::Kind::typeMismatch, "color"},
      {R"("list":[1,2,"3"])", DecodingError::Kind::typeMismatch, "list[2]"},
      {R"("map":{"k":1})", DecodingError::Kind::typeMismatch, "map.k"},
      {R"("where":{"x":1})", DecodingError::Kind::keyNotFound, "where"},
      {R"("where":{"x":1,"y":"no"})", DecodingError::Kind::typeMismatch, "where.y"},
      {R"("text":null)", DecodingError::Kind::valueNotFound, "text"},
      {R"("at":1741064767)", DecodingError::Kind::typeMismatch, "at"},
      {R"("note":false)", DecodingError::Kind::typeMismatch, "note"},
  };
  for (const auto& c : cases) {
    const DecodingError error = decodeError<Sample>(sampleJSON(c.extra));
    EXPECT_EQ(error.kind(), c.kind) << c.extra << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.extra << ": " << error.what();
  }
  // Many keys are missing here, and the error names text, the first field in the field list.
  const DecodingError missing = decodeError<Sample>(R"({"count":1})");
  EXPECT_EQ(missing.kind(), DecodingError::Kind::keyNotFound);
  EXPECT_STREQ(missing.what(), "No value associated with key \"text\".");
}

TEST(RecordCoding, DatesFollowTheDateRule) {
  // A time without a fraction gains .000. An offset is moved to UTC: 07:06:07+02:00 becomes
  // 05:06:07Z.
  EXPECT_EQ(decode<Sample>(sampleJSON(R"("at":"2025-03-04T05:06:07Z")")).at.iso8601(), "2025-03-04T05:06:07.000Z");
  EXPECT_EQ(decode<Sample>(sampleJSON(R"("at":"2025-03-04T07:06:07+02:00")")).at.iso8601(),
            "2025-03-04T05:06:07.000Z");
  // A date with no time part is not accepted; it fails as dataCorrupted at at, and parseDate
  // returns nullopt for it.
  const DecodingError bare = decodeError<Sample>(sampleJSON(R"("at":"2025-03-04")"));
  EXPECT_EQ(bare.kind(), DecodingError::Kind::dataCorrupted);
  EXPECT_EQ(bare.description(), "Unrecognized date 2025-03-04");
  EXPECT_EQ(bare.path(), "at");
  EXPECT_EQ(KestrelJSON::parseDate("2025-03-04"), std::nullopt);
  EXPECT_TRUE(KestrelJSON::parseDate("2025-03-04T05:06:07.089Z").has_value());
}

TEST(RecordCoding, LenientFieldsSwallowAnyFailure) {
  // A wrong text, a wrong kind and a null all leave the lenient field at its initializer, green.
  for (const char* bad : {R"("lenientColor":"blue")", R"("lenientColor":7)", R"("lenientColor":null)"}) {
    EXPECT_EQ(decode<Sample>(sampleJSON(bad)).lenientColor, Sample::Color::green) << bad;
  }
  // A string, a point missing y and an array all leave lenientWhere absent instead of failing the
  // decode. Only a complete point is read.
  for (const char* bad : {R"("lenientWhere":"here")", R"("lenientWhere":{"x":1})", R"("lenientWhere":[])"}) {
    EXPECT_FALSE(decode<Sample>(sampleJSON(bad)).lenientWhere.has_value()) << bad;
  }
  EXPECT_EQ(decode<Sample>(sampleJSON(R"("lenientWhere":{"x":1,"y":2})")).lenientWhere, (Point{1, 2}));
}

TEST(RecordCoding, KeysComeInAnyOrderAndLaterDuplicatesWin) {
  EXPECT_EQ(decode<Sample>(sampleJSON(R"("count":9)")).count, 9);
  // A key repeated within one object keeps its last value, so x is 5.
  EXPECT_EQ(decode<Point>(R"({"x":1,"y":2,"x":5})").x, 5);
  // Reversed, with unknown keys between and a key read twice out of order.
  const std::string reversed =
      R"({"map":{"k":"v"},"list":[1,2],"zz":0,"color":"green","at":"2025-03-04T05:06:07.089Z","flag":true,)"
      R"("count":7,"ratio":0.5,"a":1,"count":3,"text":"a/b"})";
  // Here count appears as 7 and then as 3. The later 3 wins, so the result matches the baseline.
  EXPECT_EQ(decode<Sample>(reversed), sample());
}

TEST(RecordCoding, ListItemsDecodedInParallelReadAsInOrder) {
  std::string json = R"({"points":[)";
  std::vector<Point> points;
  // The test builds 1000 points (i, -i) together with the JSON array of their compact forms, so
  // the decoded list can be compared item by item.
  for (int i = 0; i < 1000; ++i) {
    points.push_back(Point{static_cast<double>(i), static_cast<double>(-i)});
    json += (i > 0 ? "," : "") + compact(points.back());
  }
  EXPECT_EQ(decode<Drawing>(json + "]}").points, points);
  // A one-item list takes the same path and must also decode.
  EXPECT_EQ(decode<Drawing>(R"({"points":[{"x":1,"y":2}]})").points, (std::vector<Point>{{1, 2}}));

  // Of several bad items, the error names the first, as reading in order does.
  std::string bad = json;
  for (const char* item : {"[300]", "[700]"}) {
    // The expression item + 1 skips the opening bracket. std::stoi stops at the closing bracket,
    // so "[300]" gives index 300, and that point's compact text is then replaced in the array.
    const std::string text = compact(points[static_cast<std::size_t>(std::stoi(item + 1))]);
    bad.replace(bad.find(text), text.size(), R"({"x":"no","y":0})");
  }
  const DecodingError error = decodeError<Drawing>(bad + "]}");
  EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
  // Items 300 and 700 are both bad, and whichever thread reaches its item first, the error must
  // name item 300, as a decode in order would.
  EXPECT_EQ(error.path(), "points[300].x");
  // An object where the list is expected fails at the field itself.
  EXPECT_EQ(decodeError<Drawing>(R"({"points":{}})").path(), "points");
}

TEST(RecordCoding, TextsCompareAndHashByCanonicalEquivalence) {
  Sample composed = sample();
  Sample decomposed = sample();
  composed.text = "caf\u00e9";
  decomposed.text = "cafe\u0301";
  // A composed é and an e followed by a combining accent are equal and hash alike.
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
  composed.map = {{"\u00e9", "x"}, {"b", "\u00c5"}};
  decomposed.map = {{"b", "A\u030a"}, {"e\u0301", "x"}};
  // Map keys and values are matched after normalization, regardless of insertion order.
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
  // Normalization does not fold case, so the capital C makes the texts differ.
  decomposed.text = "Caf\u00e9";  // no case folding
  EXPECT_NE(composed, decomposed);
}

TEST(RecordCoding, MapsAndListsCompareAsTheirKindsDo) {
  Sample a = sample();
  Sample b = sample();
  a.map = {{"one", "1"}, {"two", "2"}};
  b.map = {{"two", "2"}, {"one", "1"}};
  // Maps compare by content, so the same pairs inserted in another order are equal.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  b.map["three"] = "3";
  EXPECT_NE(a, b);
  b = a;
  b.list = {2, 1};
  // Lists compare in order, so [2, 1] differs from [1, 2].
  EXPECT_NE(a, b);
  b = a;
  b.note = "";
  EXPECT_NE(a, b);  // present-but-empty is not absent
  b = a;
  b.ratio = -0.0;
  a.ratio = 0.0;
  // Negative and positive zero are equal and must hash alike, since equal values need equal
  // hashes.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  a.ratio = NAN;
  // A NaN field makes the record unequal to itself, following the comparison of doubles.
  EXPECT_FALSE(a == a);
}

TEST(RecordCoding, BadDocumentsFailCleanly) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  // Very deep nesting must fail as a decoding error rather than exhausting the stack.
  EXPECT_EQ(decodeError<Sample>(deep).kind(), DecodingError::Kind::dataCorrupted);
  std::string deepObject;
  for (int i = 0; i < 600; ++i) deepObject += R"({"where":)";
  deepObject += "1" + std::string(600, '}');
  // The document has no text key, so dataCorrupted, instead of keyNotFound, shows the 600-deep
  // nesting is rejected before any field is read.
  EXPECT_EQ(decodeError<Sample>(deepObject).kind(), DecodingError::Kind::dataCorrupted);
  // Each case must fail with DecodingError and nothing else: an empty document, an unterminated
  // object, a cut-off literal, two documents in one string, and malformed string contents.
  for (const std::string& bad : {std::string(""), std::string("{"), std::string("nul"), std::string("{} {}"),
                                sampleJSON(R"("text":"\xff")"), sampleJSON(R"("text":"\ud800")")}) {
    EXPECT_THROW((void)decode<Sample>(bad), DecodingError) << bad;
  }
}

TEST(RecordCoding, NestedDecodingOnOneThreadKeepsTheOuterDocument) {
  // A decode that starts another decode while reading must not disturb it.
  const std::string outer = sampleJSON();
  std::optional<Sample> inner;
  // The callback runs while the outer document is being parsed. It decodes a second document on
  // the same thread and then reads the outer root, which must still give count 3.
  Detail::parseJSON(
      outer,
      [](const JSONNode& root, void* out) {
        *static_cast<std::optional<Sample>*>(out) = decode<Sample>(sampleJSON(R"("count":42)"));
        EXPECT_EQ(Sample::decodeJSON(root).count, 3);
      },
      &inner);
  // The inner decode's result leaves through the out pointer.
  ASSERT_TRUE(inner.has_value());
  EXPECT_EQ(inner->count, 42);
}

TEST(RecordCoding, AFieldMayReadOtherJSONTypesWithItsOwnReader) {
  struct Case {
    const char* code;
    std::string expected;  // empty: fails at "code"
  };
  const Case cases[] = {
      {R"("E42")", "E42"}, {"42", "42"}, {"-7", "-7"}, {"1.5", ""}, {"true", ""}, {"[]", ""},
  };
  for (const Case& c : cases) {
    const std::string json = std::string(R"({"code":)") + c.code + "}";
    if (c.expected.empty()) {
      const DecodingError error = decodeError<Departures>(json);
      EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch) << json;
      EXPECT_EQ(error.path(), "code") << json;
    } else {
      EXPECT_EQ(decode<Departures>(json).code, c.expected) << json;
    }
  }
  // The reader never sees null, and a lenient field with no reader of its own
  // takes its default for any value it cannot read.
  EXPECT_EQ(decodeError<Departures>(R"({"code":null})").kind(), DecodingError::Kind::valueNotFound);
  for (const char* count : {"4", "\"3\"", "2.5", "null", "{}"}) {
    const std::string json = std::string(R"({"code":"c","count":)") + count + "}";
    // Only 4 is readable as a count. The string, the fraction, the null and the object all fall
    // back to 1.
    EXPECT_EQ(decode<Departures>(json).count, std::string(count) == "4" ? 4 : 1) << json;
  }
  EXPECT_EQ(decode<Departures>(R"({"code":"c"})").count, 1);
}

TEST(RecordCoding, MapsFromTextHoldAnyCodedValue) {
  const Departures d = decode<Departures>(R"({"code":"c","shapes":{"b":{"x":1,"y":2},"a":{"x":3,"y":4}}})");
  EXPECT_EQ(d.shapes, (std::map<std::string, Point>{{"a", Point{3, 4}}, {"b", Point{1, 2}}}));
  // Map keys are written sorted, and the lenient count is written with its value of 1. The absent
  // label is written as null instead of being left out.
  EXPECT_EQ(compact(d), R"({"code":"c","count":1,"shapes":{"a":{"x":3,"y":4},"b":{"x":1,"y":2}},"label":null})");
  expectRoundTrip(d);

  const DecodingError error = decodeError<Departures>(R"({"code":"c","shapes":{"a":{"x":1,"y":"2"}}})");
  // A path inside a map value joins the map key and the field, as in shapes.a.y.
  EXPECT_EQ(error.path(), "shapes.a.y");
  EXPECT_EQ(decodeError<Departures>(R"({"code":"c","shapes":[]})").kind(), DecodingError::Kind::typeMismatch);

  // Keys compare by canonical equivalence, values by their own rule.
  Departures composed = d;
  Departures decomposed = d;
  composed.shapes = {{"caf\u00e9", Point{1, 2}}, {"z", Point{0, 0}}};
  // The keys match after normalization, and the values match by Point's comparison, under which
  // -0.0 equals 0.
  decomposed.shapes = {{"cafe\u0301", Point{1, 2}}, {"z", Point{-0.0, 0}}};
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
  // operator[] finds the existing decomposed key and changes its y, so the maps no longer match.
  decomposed.shapes["cafe\u0301"].y = 3;
  EXPECT_NE(composed, decomposed);
  // Two keys of one map that normalize alike match in either order.
  composed.shapes = {{"\u00e9", Point{1, 1}}, {"e\u0301", Point{2, 2}}};
  decomposed.shapes = {{"\u00e9", Point{2, 2}}, {"e\u0301", Point{1, 1}}};
  // Both keys normalize to the same text, so the values are matched across either key. Here each
  // side holds one (1,1) and one (2,2).
  EXPECT_EQ(composed, decomposed);
  decomposed.shapes = {{"\u00e9", Point{2, 2}}, {"e\u0301", Point{2, 2}}};
  // Two (2,2) values cannot pair with one (1,1) and one (2,2).
  EXPECT_NE(composed, decomposed);
}

TEST(RecordCoding, SetsTravelAsArraysAndCompareWithoutOrder) {
  // Duplicates read as one member; the written order is the set's own.
  const Tagged t = decode<Tagged>(R"({"tags":["b","a","b"],"numbers":[3,-1,3]})");
  EXPECT_EQ(t.tags, (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(t.numbers, (std::set<std::int64_t>{-1, 3}));
  // Members are written in the set's own order, a before b and -1 before 3.
  EXPECT_EQ(compact(t), R"({"tags":["a","b"],"numbers":[-1,3]})");
  expectRoundTrip(t);
  // An absent optional set is left out, and an empty required set is written as [].
  EXPECT_EQ(compact(decode<Tagged>(R"({"tags":[]})")), R"({"tags":[]})");

  EXPECT_EQ(decodeError<Tagged>(R"({"tags":{}})").kind(), DecodingError::Kind::typeMismatch);
  EXPECT_EQ(decodeError<Tagged>(R"({"tags":["a",1]})").path(), "tags[1]");
  // The document has no tags, so the failure is for the missing required key, not for the empty
  // numbers.
  EXPECT_EQ(decodeError<Tagged>(R"({"numbers":[]})").kind(), DecodingError::Kind::keyNotFound);

  // Texts that differ only in normalization are one member, in any order.
  Tagged composed{{"caf\u00e9", "z"}, std::nullopt};
  Tagged decomposed{{"cafe\u0301", "z"}, std::nullopt};
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
  // The set now holds both spellings as separate members. It still equals the two-member set,
  // because both spellings normalize to one member.
  decomposed.tags.insert("caf\u00e9");
  EXPECT_EQ(composed, decomposed);
  EXPECT_EQ(composed.hashValue(), decomposed.hashValue());
  decomposed.tags.insert("y");
  EXPECT_NE(composed, decomposed);
  composed.numbers = std::set<std::int64_t>{1};
  EXPECT_NE(composed, (Tagged{composed.tags, std::set<std::int64_t>{2}}));
}

TEST(RecordCoding, UncodedMembersAreNeitherWrittenReadNorCompared) {
  // The cache key in the input is ignored, so the member keeps its initializer.
  Departures a = decode<Departures>(R"({"code":"c","cache":"read","label":"L"})");
  EXPECT_EQ(a.cache, "unset");
  EXPECT_EQ(a.label, "L");
  a.cache = "filled";
  EXPECT_FALSE(encodedKeys(a).contains("cache"));
  Departures b = a;
  b.cache = "other";
  // A different cache changes neither equality nor the hash.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  b.label.reset();
  EXPECT_NE(a, b);
  // Resetting label makes the records differ, and label is then written as null.
  EXPECT_TRUE(nlohmann::json::parse(compact(b))["label"].is_null());
}

TEST(KestrelJSON, DecodesContainersAtTheTopLevel) {
  EXPECT_EQ(decode<std::vector<Point>>(R"([{"x":1,"y":2},{"x":3,"y":4}])"), (std::vector<Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(decode<std::vector<Point>>("[]"), std::vector<Point>{});
  EXPECT_EQ((decode<std::map<std::string, std::vector<Point>>>(R"({"k":[{"x":1,"y":2}]})")),
            (std::map<std::string, std::vector<Point>>{{"k", {Point{1, 2}}}}));
  EXPECT_EQ(decode<std::optional<Point>>("null"), std::nullopt);
  EXPECT_EQ(decode<std::optional<Point>>(R"({"x":1,"y":2})"), (Point{1, 2}));
  EXPECT_EQ(decode<std::vector<std::string>>(R"(["a","b/c"])"), (std::vector<std::string>{"a", "b/c"}));
  EXPECT_EQ(decode<TextMap>(R"({"a":"1"})"), (TextMap{{"a", "1"}}));

  struct Case {
    const char* json;
    DecodingError::Kind kind;
    const char* path;
  };
  // A missing key in item 1 is reported at [1]. An object given for a list fails at the empty root
  // path, and a null item is a type mismatch rather than valueNotFound.
  const Case cases[] = {
      {R"([{"x":1,"y":2},{"x":3}])", DecodingError::Kind::keyNotFound, "[1]"},
      {R"([{"x":1,"y":2},{"x":3,"y":"4"}])", DecodingError::Kind::typeMismatch, "[1].y"},
      {R"({"x":1,"y":2})", DecodingError::Kind::typeMismatch, ""},
      {R"([null])", DecodingError::Kind::typeMismatch, "[0]"},
  };
  for (const Case& c : cases) {
    const DecodingError error = decodeError<std::vector<Point>>(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json;
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
  // The error points at the map key whose value is not text.
  EXPECT_EQ(decodeError<TextMap>(R"({"a":{"b":1}})").path(), "a");
  EXPECT_EQ(decodeError<std::string>("1").kind(), DecodingError::Kind::typeMismatch);

  // A string with room after its end is parsed where it stands, and what
  // stands in that room is no part of the document.
  for (const auto& [text, room] : {std::pair{std::string(R"({"x":1,"y":2})"), std::string(80, ']')},
                                   std::pair{std::string(R"({"x":1,"y":2)"), std::string("}") + std::string(80, ' ')}}) {
    std::string roomy = text + room;
    // Shrinking to text.size() keeps the larger capacity, which the assertion checks. The decode
    // must give the same result as if nothing stood past the string's end.
    roomy.resize(text.size());
    ASSERT_GE(roomy.capacity() - roomy.size(), 64u);
    // The first case has a complete object followed by brackets, and it decodes. The second case
    // lacks its closing brace, which stands only in the room past the end, so it must fail.
    if (text.back() == '}') {
      EXPECT_EQ(KestrelJSON::decoder().decode<Point>(roomy), (Point{1, 2}));
    } else {
      EXPECT_THROW((void)KestrelJSON::decoder().decode<Point>(roomy), DecodingError);
    }
  }
}

TEST(UntypedJSON, ParsesAndWritesByTheSameRules) {
  const nlohmann::json value = UntypedJSON::parse(R"({"b":[1,2.5,"x/y",null,true],"a":{"d":1,"c":-2}})");
  // Keys are sorted at every depth, and slashes stay plain by default.
  EXPECT_EQ(UntypedJSON::write(value), R"({"a":{"c":-2,"d":1},"b":[1,2.5,"x/y",null,true]})");
  EXPECT_EQ(UntypedJSON::write(value, {.pretty = false, .escapeSlashes = true}),
            R"({"a":{"c":-2,"d":1},"b":[1,2.5,"x\/y",null,true]})");
  EXPECT_EQ(UntypedJSON::parse(UntypedJSON::write(value, {.pretty = true})), value);
  // The maximum unsigned 64-bit value survives the parse and write without loss.
  EXPECT_EQ(UntypedJSON::write(UntypedJSON::parse("18446744073709551615")), "18446744073709551615");

  // Nesting 5000 levels deep fails as a DecodingError.
  EXPECT_THROW((void)UntypedJSON::parse(std::string(5000, '[') + std::string(5000, ']')), DecodingError);
  EXPECT_THROW((void)UntypedJSON::parse("{\"a\":"), DecodingError);
  EXPECT_THROW((void)UntypedJSON::parse("\"\xc3\x28\""), DecodingError);
  // Brackets inside strings do not count as nesting.
  EXPECT_NO_THROW((void)UntypedJSON::parse("\"" + std::string(5000, '[') + "\""));

  // A NaN cannot be written, and the error carries its path n[1] through the object key and array
  // index.
  try {
    (void)UntypedJSON::write(nlohmann::json{{"n", {1.0, NAN}}});
    ADD_FAILURE() << "wrote NaN";
  } catch (const EncodingError& error) {
    EXPECT_EQ(error.path(), "n[1]");
  }
}

}  // namespace
}  // namespace Kestrel::RecordCodingTests
