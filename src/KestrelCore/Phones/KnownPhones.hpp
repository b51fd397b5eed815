#pragma once
// The phones that have connected, with their mic-on-circle switch, kept to
// the few most recent. The desktop application stores the bytes of
// encoded() and hands them back to decode(); that stored form is plain JSON
// with dates as seconds since 2001, not the typed documents' settings, so
// lists written by earlier builds still read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

class KnownPhones {
 public:
  struct Phone {
    std::string key;  // MicOnCircle::phoneKey; the phone's identity
    std::string name;
    Date lastSeen;
    bool micOnCircle = false;
    std::optional<bool> android;  // none until a helper says

    bool operator==(const Phone& other) const;
    std::size_t hashValue() const;
  };

  static constexpr std::size_t limit = 12;

  KnownPhones() = default;
  explicit KnownPhones(std::vector<Phone> phones) : phones_(std::move(phones)) {}

  // A phone's helper connected: the phone is added or brought up to date,
  // and the list is pruned to the limit, switched-on phones kept first.
  void remember(const std::string& key, const std::string& name, std::optional<bool> android, Date now);
  bool isOn(std::string_view key) const;
  // Whether anything changed.
  bool setMic(bool on, std::string_view key);
  void forget(std::string_view key);

  // By name ignoring case (not accents), the same order under every
  // locale; equal names latest first.
  std::vector<Phone> listing() const;

  // None when the list has no JSON form.
  std::optional<std::string> encoded() const;
  // Anything that is not the stored form whole is an empty list.
  static KnownPhones decode(const std::optional<std::string_view>& bytes);

  const std::vector<Phone>& phones() const noexcept { return phones_; }
  bool operator==(const KnownPhones&) const = default;

 private:
  void prune();

  std::vector<Phone> phones_;  // stored order
};

}  // namespace Kestrel
