#pragma once
// Edits an Expo app's app.json as byte splices, so that nothing but the
// helper's plugin entry changes: no re-encoding, key order, spacing and line
// ends stay as the developer wrote them. Its own small reader records the
// byte range of every value.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class ExpoConfigEditor {
 public:
  struct Node;
  struct Member;

  // One JSON value as read, with its byte range.
  struct Node {
    enum class Kind { object, array, string, other };
    Kind kind = Kind::other;
    std::size_t start = 0;  // its first byte
    std::size_t end = 0;    // just past its last byte
    std::vector<Member> members;  // objects, in file order
    std::vector<Node> elements;   // arrays, in file order
    // Strings: the bytes between the quotes, escapes left as written.
    std::optional<std::string> string;

    // The first member with this key.
    const Node* member(std::string_view key) const;
    std::optional<std::size_t> memberIndex(std::string_view key) const;
  };

  struct Member {
    std::string key;
    std::size_t keyStart = 0;  // the key's opening quote
    Node value;
  };

  // Bytes [start, end) replaced by `text`.
  struct Edit {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
  };

  // What adding the plugin gives: the new text (none when the file has no
  // "expo" object or its "plugins" is no list), and whether the edit made
  // the "plugins" key, which only then a removal may take out whole.
  struct Added {
    std::optional<std::string> text;
    bool createdPlugins = false;

    friend bool operator==(const Added&, const Added&) = default;
  };

  // Values nest at most this deep; deeper text reads as no value.
  static constexpr std::size_t maxDepth = 512;

  explicit ExpoConfigEditor(std::string text) : bytes_(std::move(text)) {}

  const std::string& bytes() const noexcept { return bytes_; }

  // The value at `position`, which moves past it; none for anything this
  // reader does not accept.
  std::optional<Node> parse(std::size_t& position) const;
  // The value at the start; what follows it is not looked at.
  std::optional<Node> document() const;

  // Whether the document is an object whose "expo" member is an object.
  bool hasExpo() const;
  // Whether expo.plugins lists the plugin, alone or with its options.
  bool hasPlugin() const;
  // The plugin put last into expo.plugins, made when missing; the text
  // unchanged when the plugin is listed already.
  Added addPlugin() const;
  // The plugin taken out of expo.plugins; none when it is not there as a
  // plain string. When it was the only element, the whole "plugins" member
  // goes with `drop` (the install created it), else the list is left empty.
  std::optional<std::string> removePlugin(bool drop) const;
  // The text with member `index` of `object` taken out, with its lines
  // when it stands on lines of its own.
  std::string removingMember(std::size_t index, const Node& object) const;
  // The edits applied from the highest start down, so that earlier offsets
  // stay valid; equal starts keep their given order.
  std::string applying(std::vector<Edit> edits) const;

 private:
  std::optional<Node> parseValue(std::size_t& position, std::size_t depth) const;
  std::optional<Node> parseString(std::size_t& position) const;
  void skipSpace(std::size_t& position) const noexcept;
  // Where a removal starting at a key should begin: the start of its line
  // when only spaces and tabs stand before the key.
  std::size_t keyLineStart(std::size_t keyStart) const noexcept;
  bool hasLineFeed(std::size_t from, std::size_t to) const noexcept;
  // The "plugins" member an install put into `expo` taken out exactly as
  // written; none when it does not stand where and as the install puts it.
  std::optional<std::string> undoingCreatedPlugins(const Node& expo, std::size_t index) const;
  // The document's "expo" object, when it has one.
  std::optional<Node> expoObject() const;

  std::string bytes_;
};

}  // namespace Kestrel
