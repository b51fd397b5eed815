/*
 * Defines a timeline entry with its kind and the kind's mapping to and from text for coding.
 * EnumText pairs each of the twelve enumerators with one raw text, in declaration order, and names
 * a fallback kind.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One entry of a ticket's timeline; `t` is milliseconds from the capture.
struct Event {
  enum class Kind { tap, scroll, text, screen, lifecycle, log, request, hitch, warning, error, crash, mark };

  std::int64_t t = 0;
  Kind kind = Kind::log;
  std::string summary;
  std::optional<std::string> detail;

  KESTREL_RECORD(Event)
};

template <>
struct EnumText<Event::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 12> raw = {"tap",     "scroll", "text",    "screen",
                                                           "lifecycle", "log",  "request", "hitch",
                                                           "warning", "error",  "crash",   "mark"};
  // As with VideoData::Kind, the fallback means a kind text this build does not know reads as log.
  static constexpr Event::Kind fallback = Event::Kind::log;
};

}  // namespace Kestrel
