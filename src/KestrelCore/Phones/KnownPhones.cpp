/*
 * Keeps a bounded list of phones, each with a key, a name, a last-seen date, a mic flag and an
 * optional Android flag. remember() adds or refreshes a phone and then prunes to limit; it never
 * adds a second phone for a key already present. listing() returns a name-sorted copy. encoded()
 * and decode() convert to and from a JSON form whose dates are seconds since 2001.
 */
#include "KestrelCore/Phones/KnownPhones.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel {

namespace {

// The stored form: the same fields with the date as seconds since 2001,
// which is how the list has always been written.
struct StoredKnownPhone {
  std::string key;
  std::string name;
  double lastSeen = 0;
  bool micOnCircle = false;
  // Optional, so a stored phone may lack it.
  std::optional<bool> android;

  KESTREL_CODED(StoredKnownPhone)
};

struct StoredKnownPhones {
  std::vector<StoredKnownPhone> phones;

  KESTREL_CODED(StoredKnownPhones)
};

}  // namespace

KESTREL_DEFINE_RECORD_CODING(StoredKnownPhone, KESTREL_FIELD(key), KESTREL_FIELD(name), KESTREL_FIELD(lastSeen),
                      KESTREL_FIELD(micOnCircle), KESTREL_FIELD(android))
KESTREL_DEFINE_RECORD_CODING(StoredKnownPhones, KESTREL_FIELD(phones))
KESTREL_DEFINE_RECORD_EQUALITY(KnownPhones::Phone, KESTREL_FIELD(key), KESTREL_FIELD(name), KESTREL_FIELD(lastSeen),
                               KESTREL_FIELD(micOnCircle), KESTREL_FIELD(android))

void KnownPhones::remember(const std::string& key, const std::string& name, std::optional<bool> android, Date now) {
  const auto found = std::find_if(phones_.begin(), phones_.end(), [&](const Phone& phone) { return phone.key == key; });
  if (found != phones_.end()) {
    // An empty name or an absent android flag leaves the stored value; the mic flag is never
    // touched here.
    found->lastSeen = now;
    if (!name.empty()) found->name = name;
    if (android) found->android = android;
  } else {
    // A new phone starts with the mic off, and is named "Phone" when no name is given.
    phones_.push_back(Phone{key, name.empty() ? "Phone" : name, now, false, android});
  }
  prune();
}

void KnownPhones::prune() {
  while (phones_.size() > limit) {
    // Mic-on phones are spared while any phone has the mic off; only when all are on does the
    // oldest of them go.
    const bool anyOff = std::any_of(phones_.begin(), phones_.end(), [](const Phone& phone) { return !phone.micOnCircle; });
    auto victim = phones_.end();
    for (auto phone = phones_.begin(); phone != phones_.end(); ++phone) {
      if (anyOff && phone->micOnCircle) continue;
      // Strict less keeps the first of equal dates, so a tie evicts the earlier entry in the list.
      if (victim == phones_.end() || phone->lastSeen < victim->lastSeen) victim = phone;
    }
    phones_.erase(victim);
  }
}

bool KnownPhones::isOn(std::string_view key) const {
  const auto found = std::find_if(phones_.begin(), phones_.end(), [&](const Phone& phone) { return phone.key == key; });
  return found != phones_.end() && found->micOnCircle;
}

bool KnownPhones::setMic(bool on, std::string_view key) {
  const auto found = std::find_if(phones_.begin(), phones_.end(), [&](const Phone& phone) { return phone.key == key; });
  // False for an unknown key and for a flag already set; true only when the flag changed.
  if (found == phones_.end() || found->micOnCircle == on) return false;
  found->micOnCircle = on;
  return true;
}

void KnownPhones::forget(std::string_view key) {
  // Removes every entry with the key, not just the first.
  std::erase_if(phones_, [&](const Phone& phone) { return phone.key == key; });
}

namespace {

// Names compare in the root locale at secondary strength: case is ignored
// and accents are not, and the order is the same whatever locale the
// process runs in (under C or POSIX, ICU's default collator would put
// "Bravo" before "alpha"). Made once; a collator is not safe to share
// between threads, so each listing works on its own cheap clone.
std::unique_ptr<icu::Collator> nameCollator() {
  // C++ static initialisation runs this once, even with concurrent callers. A failure leaves it
  // null for the life of the process.
  static const std::unique_ptr<const icu::Collator> prototype = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) return std::unique_ptr<const icu::Collator>();
    made->setStrength(icu::Collator::SECONDARY);
    return std::unique_ptr<const icu::Collator>(std::move(made));
  }();
  // A null prototype gives a null clone, which compareNames reads as byte order.
  return std::unique_ptr<icu::Collator>(prototype ? prototype->clone() : nullptr);
}

UCollationResult compareNames(icu::Collator* collator, std::string_view a, std::string_view b) {
  // Without a collator, plain byte comparison applies: "Bravo" sorts before "alpha".
  if (collator == nullptr) return a < b ? UCOL_LESS : a == b ? UCOL_EQUAL : UCOL_GREATER;
  UErrorCode status = U_ZERO_ERROR;
  return collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                               icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
}

}  // namespace

std::vector<KnownPhones::Phone> KnownPhones::listing() const {
  std::vector<Phone> sorted = phones_;
  const std::unique_ptr<icu::Collator> collator = nameCollator();
  // Stable sort by name, then by most recent lastSeen; phones equal in both keep their stored
  // order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Phone& a, const Phone& b) {
    const UCollationResult result = compareNames(collator.get(), a.name, b.name);
    if (result != UCOL_EQUAL) return result == UCOL_LESS;
    return a.lastSeen > b.lastSeen;
  });
  return sorted;
}

std::optional<std::string> KnownPhones::encoded() const {
  StoredKnownPhones stored;
  stored.phones.reserve(phones_.size());
  for (const Phone& phone : phones_) {
    stored.phones.push_back(
        StoredKnownPhone{phone.key, phone.name, phone.lastSeen.secondsSince2001(), phone.micOnCircle, phone.android});
  }
  try {
    // Phones are written in stored order, not listing order.
    return KestrelJSON::slashEscapingEncoder().encode(stored);
  } catch (const EncodingError&) {
    return std::nullopt;
  }
}

KnownPhones KnownPhones::decode(const std::optional<std::string_view>& bytes) {
  // No stored bytes and unreadable bytes both give an empty list; a single bad entry discards all
  // of them.
  if (!bytes) return {};
  try {
    StoredKnownPhones stored = KestrelJSON::decoder().decode<StoredKnownPhones>(*bytes);
    std::vector<Phone> phones;
    phones.reserve(stored.phones.size());
    for (StoredKnownPhone& phone : stored.phones) {
      phones.push_back(Phone{std::move(phone.key), std::move(phone.name), Date::fromSecondsSince2001(phone.lastSeen),
                             phone.micOnCircle, phone.android});
    }
    return KnownPhones(std::move(phones));
  } catch (const DecodingError&) {
    return {};
  }
}

}  // namespace Kestrel
