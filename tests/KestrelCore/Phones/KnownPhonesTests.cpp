/*
 * Tests KnownPhones, the remembered list of phones each with a mic-on-circle switch, and the
 * MicOnCircle helpers that build phone keys and decide welcome values and setting texts.
 * Remembering a phone updates or appends it, then prunes the list back to twelve by last-seen
 * time, sparing switched-on phones. Listing sorts for display without touching the stored order.
 * The stored form is one exact JSON text, and anything else decodes to an empty list.
 */
#include "KestrelCore/Phones/KnownPhones.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Phones/MicOnCircle.hpp"

namespace Kestrel::KnownPhonesTests {
namespace {

using Phone = KnownPhones::Phone;

// Builds a Date on the since-2001 scale that the stored lastSeen numbers use, so at(100) is
// written as 100.
Date at(double secondsSince2001) { return Date::fromSecondsSince2001(secondsSince2001); }

std::vector<std::string> keys(const std::vector<Phone>& phones) {
  std::vector<std::string> out;
  for (const Phone& phone : phones) out.push_back(phone.key);
  return out;
}

TEST(MicOnCircle, PhoneKeys) {
  // 128 characters is the longest device id kept; the 129-character id in the third case falls
  // back to the model-and-name key.
  const std::string id128(128, 'A');
  const struct {
    std::optional<std::string> deviceId;
    std::string model, name, key;
  } cases[] = {
      {" \tABC-123\n", "m", "n", "id:abc-123"},
      {id128, "m", "n", "id:" + std::string(128, 'a')},
      {" " + id128 + "B ", "Pixel", "P", "name:pixel|p"},
      {"   ", "Pixel", "P", "name:pixel|p"},
      {std::nullopt, "iPhone15,2", "Test iPhone ", "name:iphone15,2|test iphone"},
      {std::nullopt, "", "", "name:|"},
      // Only blanks are trimmed from the name and model; line breaks stay.
      {std::nullopt, "\tM\n", " N\n ", "name:m\n|n\n"},
  };
  // Ids are trimmed of all whitespace and lowercased into id: keys. A blank or too-long id gives a
  // name: key, built from the lowercased model and name joined by |.
  for (const auto& c : cases) {
    EXPECT_EQ(MicOnCircle::phoneKey(c.deviceId, c.model, c.name), c.key) << c.key;
  }
  // Legacy means the name: form; an id key is not legacy even when its text contains name:.
  EXPECT_TRUE(MicOnCircle::isLegacyKey("name:pixel|p"));
  EXPECT_FALSE(MicOnCircle::isLegacyKey("id:name:"));

  ClientInfo client;
  client.device.model = "Pixel 8";
  client.device.osName = "Android";
  client.device.name = "Ann's Pixel";
  EXPECT_EQ(MicOnCircle::phoneKey(client), "name:pixel 8|ann's pixel");
  client.deviceId = "Dev-1";
  EXPECT_EQ(MicOnCircle::phoneKey(client), "id:dev-1");
}

TEST(MicOnCircle, PhysicalPhonesWelcomesAndTexts) {
  // Read from these cases: with the first flag false the answer is true whatever the model. With
  // it true, the second flag must also be true, and the optional last argument, when given, is
  // checked in place of the third, where sdk_gphone64_arm64 counts against it.
  EXPECT_FALSE(MicOnCircle::isPhysicalPhone(true, true, "sdk_gphone64_arm64", std::nullopt));
  EXPECT_TRUE(MicOnCircle::isPhysicalPhone(true, true, "sdk_gphone64_arm64", "Pixel 8"));
  EXPECT_FALSE(MicOnCircle::isPhysicalPhone(true, true, "Pixel 8", "sdk_gphone64_arm64"));
  EXPECT_FALSE(MicOnCircle::isPhysicalPhone(true, false, "iPhone", std::nullopt));
  EXPECT_TRUE(MicOnCircle::isPhysicalPhone(false, false, "iPhone 15 Simulator", std::nullopt));
  EXPECT_TRUE(MicOnCircle::isPhysicalPhone(false, true, "sdk_gphone64_arm64", std::nullopt));

  // Off is sent as no value at all rather than as false.
  EXPECT_EQ(MicOnCircle::welcomeValue(true), std::optional<bool>(true));
  EXPECT_EQ(MicOnCircle::welcomeValue(false), std::nullopt);
  ClientInfo old;
  ClientInfo current;
  current.capabilities = std::vector<std::string>{"micOnCircle"};
  // Of these three cases, only this one wants a resend: the first flag false, the second true, and
  // the client listing the micOnCircle capability.
  EXPECT_TRUE(MicOnCircle::shouldResendWelcome(false, true, current));
  EXPECT_FALSE(MicOnCircle::shouldResendWelcome(true, true, current));
  EXPECT_FALSE(MicOnCircle::shouldResendWelcome(false, true, old));

  EXPECT_EQ(MicOnCircle::macSubtitle("\u2325Space"), "Start the mic when I circle with \u2325Space.");
  EXPECT_EQ(MicOnCircle::macSubtitle(""), "Start the mic when I circle on this Mac.");
}

TEST(KnownPhones, RememberKeepsWhatANewConnectionDoesNotSay) {
  KnownPhones phones;
  phones.remember("id:a", "", std::nullopt, at(1));
  phones.remember("id:b", "Pixel", true, at(2));
  EXPECT_EQ(phones.phones()[0], (Phone{"id:a", "Phone", at(1), false, std::nullopt}));

  // Returns true only when the switch actually changes; an unknown key changes nothing.
  EXPECT_TRUE(phones.setMic(true, "id:b"));
  EXPECT_FALSE(phones.setMic(true, "id:b"));
  EXPECT_FALSE(phones.setMic(true, "id:missing"));
  // A later connection with an empty name and no android value keeps the stored name and flag.
  // lastSeen still moves, and the mic stays on.
  phones.remember("id:b", "", std::nullopt, at(5));
  EXPECT_EQ(phones.phones()[1], (Phone{"id:b", "Pixel", at(5), true, true}));
  phones.remember("id:b", "Pixel 8", false, at(6));
  EXPECT_EQ(phones.phones()[1], (Phone{"id:b", "Pixel 8", at(6), true, false}));

  EXPECT_TRUE(phones.isOn("id:b"));
  EXPECT_FALSE(phones.isOn("id:a"));
  EXPECT_FALSE(phones.isOn("id:missing"));
  phones.forget("id:b");
  phones.forget("id:missing");
  EXPECT_EQ(keys(phones.phones()), std::vector<std::string>{"id:a"});
}

TEST(KnownPhones, PruningKeepsSwitchedOnPhonesFirst) {
  // Twelve phones seen at times 100 to 111, with only k0 switched on, or all of them when allOn is
  // set.
  const auto twelve = [](bool allOn) {
    KnownPhones phones;
    for (int i = 0; i < 12; ++i) {
      phones.remember("k" + std::to_string(i), "P", std::nullopt, at(100 + i));
      if (allOn || i == 0) phones.setMic(true, "k" + std::to_string(i));
    }
    return phones;
  };
  const struct {
    const char* what;
    bool allOn;
    std::string removed;
  } cases[] = {
      {"the oldest is on: the oldest switched-off one goes", false, "k1"},
      {"all on: the new phone is the only one off and goes at once", true, "new"},
  };
  // Adding a thirteenth phone forces one removal: the oldest switched-off phone. When all the
  // others are on, that is the newly added phone itself.
  for (const auto& c : cases) {
    KnownPhones phones = twelve(c.allOn);
    phones.remember("new", "P", std::nullopt, at(500));
    ASSERT_EQ(phones.phones().size(), 12u) << c.what;
    const std::vector<std::string> left = keys(phones.phones());
    EXPECT_EQ(std::count(left.begin(), left.end(), c.removed), 0) << c.what;
  }

  // Equal times: the earlier in the list goes.
  KnownPhones tied;
  for (int i = 0; i < 13; ++i) tied.remember("t" + std::to_string(i), "P", std::nullopt, at(7));
  EXPECT_EQ(tied.phones().front().key, "t1");
}

// ICU's default locale for the length of a scope.
class DefaultLocale {
 public:
  explicit DefaultLocale(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), status);
  }
  ~DefaultLocale() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, status);
  }
  DefaultLocale(const DefaultLocale&) = delete;
  DefaultLocale& operator=(const DefaultLocale&) = delete;

 private:
  // Initialised before the constructor body runs, so it holds the previous default before the
  // constructor replaces it.
  icu::Locale saved_ = icu::Locale::getDefault();
};

TEST(KnownPhones, ListingByNameIgnoringCaseLatestFirstUnderEveryLocale) {
  const KnownPhones phones({{"1", "Pixel", at(1), false, {}},
                            {"2", "Bravo", at(1), false, {}},
                            {"3", "pixel", at(9), false, {}},
                            {"4", "alpha", at(1), false, {}},
                            {"5", "Pixel", at(5), false, {}},
                            {"6", "\u00C9clair", at(1), false, {}},
                            {"7", "Pixel", at(5), false, {}},
                            {"8", "\u00C4rlig", at(1), false, {}},
                            {"9", "eclair", at(1), false, {}}});
  // Case is ignored, and accented letters sort with their base letter: Ärlig falls after alpha and
  // before Bravo in every locale tried, and eclair comes before Éclair. Equal names go latest
  // first: 3 at time 9, then 5 and 7 at time 5 in list order, then 1 at time 1.
  const std::vector<std::string> expected = {"4", "8", "2", "9", "6", "3", "5", "7", "1"};
  // en_US_POSIX is what ICU makes of LANG=C, C.UTF-8 and POSIX; Swedish
  // puts "Ä" after "Z", and Turkish has its own i.
  for (const char* locale : {"en_US_POSIX", "en_US", "sv_SE", "tr_TR", "ja_JP", "de_DE@collation=phonebook"}) {
    const DefaultLocale scoped(locale);
    EXPECT_EQ(keys(phones.listing()), expected) << locale;
  }
  EXPECT_EQ(keys(phones.phones()), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST(KnownPhones, StoredFormByteForByte) {
  const KnownPhones phones({{"id:a/b", "Ann's Pixel", at(100), true, true},
                            {"name:iphone15,2|test", "Test", at(-0.25), false, std::nullopt},
                            {"id:c", "C", Date::fromSecondsSince1970(1'700'000'000.123456), false, false}});
  // Keys come in a fixed order, / is escaped as \/, and an absent android is left out rather than
  // written as null. lastSeen is the since-2001 number, so 1,700,000,000.123456 seconds since 1970
  // is written as 721692800.123456.
  const std::string bytes =
      R"({"phones":[{"key":"id:a\/b","name":"Ann's Pixel","lastSeen":100,"micOnCircle":true,"android":true},)"
      R"({"key":"name:iphone15,2|test","name":"Test","lastSeen":-0.25,"micOnCircle":false},)"
      R"({"key":"id:c","name":"C","lastSeen":721692800.123456,"micOnCircle":false,"android":false}]})";
  EXPECT_EQ(phones.encoded(), bytes);
  EXPECT_EQ(KnownPhones::decode(bytes), phones);
  // An explicit null android reads back as no value.
  EXPECT_EQ(KnownPhones::decode(R"({"phones":[{"key":"k","name":"n","lastSeen":1,"micOnCircle":false,"android":null}]})")
                .phones()[0]
                .android,
            std::nullopt);
}

TEST(KnownPhones, AnythingButTheStoredFormIsAnEmptyList) {
  // Rejected here: a non-object, a missing or null phones, a date string for lastSeen, missing
  // fields, and wrong types. One bad entry after a good one discards the whole list.
  const char* bad[] = {
      "",
      "not json",
      "[]",
      R"({})",
      R"({"phones":null})",
      R"({"phones":[{"key":"k","name":"n","lastSeen":"2001-01-01T00:01:40Z","micOnCircle":false}]})",
      R"({"phones":[{"key":"k","name":"n","micOnCircle":false}]})",
      R"({"phones":[{"key":"k","lastSeen":1,"micOnCircle":false}]})",
      R"({"phones":[{"key":1,"name":"n","lastSeen":1,"micOnCircle":false}]})",
      R"({"phones":[{"key":"k","name":"n","lastSeen":1,"micOnCircle":0}]})",
      R"({"phones":[{"key":"k","name":"n","lastSeen":1,"micOnCircle":false,"android":"yes"}]})",
      R"({"phones":[{"key":"ok","name":"n","lastSeen":1,"micOnCircle":false},{"key":"k"}]})",
  };
  for (const char* text : bad) EXPECT_EQ(KnownPhones::decode(std::string_view(text)), KnownPhones()) << text;
  EXPECT_EQ(KnownPhones::decode(std::nullopt), KnownPhones());

  // A longer list than the limit is kept until the next phone is remembered.
  std::string many = R"({"phones":[)";
  for (int i = 0; i < 14; ++i) {
    many += (i ? "," : "") + std::string(R"({"key":"k)") + std::to_string(i) +
            R"(","name":"n","lastSeen":)" + std::to_string(i) + R"(,"micOnCircle":false})";
  }
  many += "]}";
  // Decoding keeps all 14 entries; only remember prunes.
  KnownPhones decoded = KnownPhones::decode(many);
  EXPECT_EQ(decoded.phones().size(), 14u);
  decoded.remember("k13", "", std::nullopt, at(99));
  // Remembering the existing k13 still prunes: k0 and k1, the oldest, are removed, and the list is
  // back to twelve.
  EXPECT_EQ(keys(decoded.phones()).front(), "k2");
}

}  // namespace
}  // namespace Kestrel::KnownPhonesTests
