#pragma once
// Why a source asked for a clip gave none, with its two wordings: a sentence
// for a message and a phrase that follows the source's name in a list.

#include <string>
#include <string_view>
#include <utility>

#include "KestrelCore/Capture/ClipSource.hpp"

namespace Kestrel {

class ClipFailure {
 public:
  enum class Kind { said, noAnswer, tooSlow, unsupported, nothingRecorded, emptyClip };

  // The source explained itself.
  static ClipFailure said(std::string text) { return ClipFailure(Kind::said, std::move(text)); }
  static ClipFailure noAnswer() { return ClipFailure(Kind::noAnswer); }
  static ClipFailure tooSlow() { return ClipFailure(Kind::tooSlow); }
  static ClipFailure unsupported() { return ClipFailure(Kind::unsupported); }
  static ClipFailure nothingRecorded() { return ClipFailure(Kind::nothingRecorded); }
  static ClipFailure emptyClip() { return ClipFailure(Kind::emptyClip); }

  // The name a sentence uses when no source is known.
  static constexpr std::string_view unnamedSource = "Your phone";

  Kind kind() const { return kind_; }
  // The source's own words for `said`; empty for the other cases.
  const std::string& text() const { return text_; }

  // One sentence naming the source by its label.
  std::string sentence(const ClipSource& source) const { return sentenceNaming(source.label()); }
  // The same, for a source the caller does not know.
  std::string sentence() const { return sentenceNaming(unnamedSource); }
  // The short form that follows a source's name.
  std::string_view phrase() const;

  bool operator==(const ClipFailure&) const = default;

 private:
  explicit ClipFailure(Kind kind, std::string text = {}) : kind_(kind), text_(std::move(text)) {}
  std::string sentenceNaming(std::string_view name) const;

  Kind kind_;
  std::string text_;
};

}  // namespace Kestrel
