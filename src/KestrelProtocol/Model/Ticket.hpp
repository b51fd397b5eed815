#pragma once
// One captured bug report: the document the whole system is about, stored as
// ticket.json in the ticket's folder.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/AppInfo.hpp"
#include "KestrelProtocol/Model/Attachments.hpp"
#include "KestrelProtocol/Model/DeviceInfo.hpp"
#include "KestrelProtocol/Model/Enrichment.hpp"
#include "KestrelProtocol/Model/Event.hpp"
#include "KestrelProtocol/Model/Health.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/Mark.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "KestrelProtocol/Model/Target.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// How a ticket was captured: through the helper inside the app, or from the
// screen without it.
enum class CaptureMode { exact, quick };

template <>
struct EnumText<CaptureMode> {
  static constexpr std::string_view typeName = "CaptureMode";
  static constexpr std::array<std::string_view, 2> raw = {"exact", "quick"};
  static constexpr CaptureMode fallback = CaptureMode::quick;
};

enum class Platform { ios, android, macos, reactNative, other };

template <>
struct EnumText<Platform> {
  static constexpr std::string_view typeName = "Platform";
  static constexpr std::array<std::string_view, 5> raw = {"ios", "android", "macos", "react-native", "other"};
  static constexpr Platform fallback = Platform::other;
};

// The developer's description of the bug.
struct Note {
  enum class Source { voice, typed, none };

  std::string text;
  Source source = Source::none;
  std::optional<std::string> language;

  KESTREL_RECORD(Note)
};

template <>
struct EnumText<Note::Source> {
  static constexpr std::string_view typeName = "Source";
  static constexpr std::array<std::string_view, 3> raw = {"voice", "typed", "none"};
  static constexpr Note::Source fallback = Note::Source::typed;
};

struct Ticket {
  // The 32 characters of the id's random part: digits and upper-case letters
  // without I, L, O and U.
  static constexpr std::string_view idAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

  // Keys and values the host keeps about a ticket: the conversation chosen
  // for it, and (in `state`) how its capture was made.
  static constexpr std::string_view chosenDestinationKey = "destination";
  static constexpr std::string_view rememberDestinationKey = "destinationRemember";
  static constexpr std::string_view newChatDestination = "new";
  static constexpr std::string_view clipboardDestination = "clipboard";
  static constexpr std::string_view captureKey = "capture";
  static constexpr std::string_view captureHelper = "helper";
  static constexpr std::string_view captureAccessibility = "accessibility";

  std::string id;
  Date createdAt;
  CaptureMode mode = CaptureMode::quick;
  Platform platform = Platform::other;
  Note note;
  AppInfo app;
  DeviceInfo device;
  std::optional<ScreenInfo> screen;
  std::vector<Mark> marks;
  std::vector<Target> targets;
  Attachments attachments;
  std::vector<Event> timeline;
  std::vector<LogLine> console;
  std::vector<NetworkRequest> network;
  std::optional<Health> health;
  TextMap state;
  std::optional<std::string> viewTree;
  std::vector<UISnapshot> uiSnapshots;
  std::optional<Enrichment> enrichment;
  bool pendingReview = false;

  // "yyyyMMdd-HHmmss-XXXX" in UTC, four characters drawn from idAlphabet
  // with the secure random source; ids sort by capture time to the second.
  static std::string makeID(Date date);
  // The target with the lowest rank; the earliest among equal ranks.
  std::optional<Target> primaryTarget() const;
  // Whether a clip brought something to show: a video or a frame with data.
  // Only the attachments are read.
  bool hasClipMedia() const;
  // The snapshot nearest the moment (0 when absent); the earliest among equal
  // distances. Null when the ticket has none; valid while the ticket lives
  // unchanged.
  const UISnapshot* nearestSnapshot(std::optional<std::int64_t> moment) const;
  // A copy of nearestSnapshot's snapshot.
  std::optional<UISnapshot> snapshot(std::optional<std::int64_t> moment) const;

  KESTREL_RECORD(Ticket)
};

}  // namespace Kestrel
