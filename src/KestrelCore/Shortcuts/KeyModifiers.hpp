#pragma once
// A set of modifier keys, as the bits of its raw value: control 1, option 2,
// shift 4, command 8. Its JSON form is the bare raw value; bits outside the
// four are kept as they are.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

class KeyModifiers {
 public:
  static const KeyModifiers control;
  static const KeyModifiers option;
  static const KeyModifiers shift;
  static const KeyModifiers command;

  constexpr KeyModifiers() = default;
  constexpr explicit KeyModifiers(std::int64_t rawValue) : rawValue_(rawValue) {}
  // The union of the members listed.
  constexpr KeyModifiers(std::initializer_list<KeyModifiers> members) {
    for (KeyModifiers member : members) rawValue_ |= member.rawValue_;
  }

  constexpr std::int64_t rawValue() const { return rawValue_; }
  constexpr bool isEmpty() const { return rawValue_ == 0; }
  // Whether every member of `other` is in this set.
  constexpr bool contains(KeyModifiers other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }
  constexpr bool isSubset(KeyModifiers of) const { return of.contains(*this); }

  constexpr KeyModifiers unionWith(KeyModifiers other) const { return KeyModifiers(rawValue_ | other.rawValue_); }
  constexpr KeyModifiers intersection(KeyModifiers other) const { return KeyModifiers(rawValue_ & other.rawValue_); }
  constexpr void insert(KeyModifiers members) { rawValue_ |= members.rawValue_; }
  constexpr void remove(KeyModifiers members) { rawValue_ &= ~members.rawValue_; }

  // "⌃⌥⇧⌘" for the members present, always in that order.
  std::string symbols() const;

  constexpr bool operator==(const KeyModifiers&) const = default;
  std::size_t hashValue() const;

  static constexpr std::string_view recordName = "KeyModifiers";
  void encodeJSON(JSONWriter& writer) const;
  static KeyModifiers decodeJSON(const JSONNode& node);

 private:
  std::int64_t rawValue_ = 0;
};

inline constexpr KeyModifiers KeyModifiers::control(std::int64_t{1});
inline constexpr KeyModifiers KeyModifiers::option(std::int64_t{2});
inline constexpr KeyModifiers KeyModifiers::shift(std::int64_t{4});
inline constexpr KeyModifiers KeyModifiers::command(std::int64_t{8});

}  // namespace Kestrel
