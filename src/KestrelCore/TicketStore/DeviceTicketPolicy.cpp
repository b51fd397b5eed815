#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DeviceTicketPolicy {
namespace {

// Characters that hide or reorder text, or that a terminal or log would act on.
constexpr bool isDropped(char32_t c) {
  return c <= 0x08 || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x200B ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The bytes `clean` may have to act on in ASCII text: every control
// character, tab and line feed among them.
constexpr bool isASCIIControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Plain ASCII, the usual case, without decoding or segmenting: once its
// controls are gone (carriage return among them, the one ASCII character
// that joins another into a cluster) every byte is one character.
std::string cleanASCII(std::string_view text, std::size_t max, bool multiline) {
  std::string kept;
  kept.reserve(std::min(text.size(), max) + 3);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t run = at;
    while (run < text.size() && !isASCIIControl(static_cast<unsigned char>(text[run]))) ++run;
    const std::size_t room = max - kept.size();
    if (run - at > room) {
      kept.append(text.substr(at, room));
      return kept + "\u2026";
    }
    kept.append(text.substr(at, run - at));
    if (run == text.size()) break;
    const char c = text[run];
    if (c == '\t' || c == '\n') {
      if (kept.size() == max) return kept + "\u2026";
      kept.push_back(multiline ? c : ' ');
    }
    at = run + 1;
  }
  return kept;
}

// Cleans a field where it lies; plain ASCII that needs nothing (line breaks
// and tabs of a multi-line field included) is only read.
void cleanField(std::string& text, std::size_t max, bool multiline) {
  bool plain = text.size() <= max;
  for (std::size_t i = 0; plain && i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    plain = c < 0x80 && (!isASCIIControl(c) || (multiline && (c == '\t' || c == '\n')));
  }
  if (!plain) text = clean(text, max, multiline);
}

void cleanField(std::optional<std::string>& text, std::size_t max, bool multiline) {
  if (text) cleanField(*text, max, multiline);
}

template <class T>
void keepFirst(std::vector<T>& list, std::size_t n) {
  if (list.size() > n) list.erase(list.begin() + static_cast<std::ptrdiff_t>(n), list.end());
}

template <class T>
void keepLast(std::vector<T>& list, std::size_t n) {
  if (list.size() > n) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(n));
}

}  // namespace

std::string clean(std::string_view text, std::size_t max, bool multiline) {
  if (UnicodeText::isASCII(text)) return cleanASCII(text, max, multiline);
  std::string kept;
  kept.reserve(text.size());
  // Decoding by scalar reads each ill-formed sequence as one U+FFFD, which is
  // exactly what scrubbing would give, so no invalid byte is ever copied.
  std::size_t index = 0;
  std::size_t scalars = 0;
  while (index < text.size()) {
    // Runs of plain ASCII are copied whole.
    std::size_t run = index;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80 &&
           !isASCIIControl(static_cast<unsigned char>(text[run]))) {
      ++run;
    }
    if (run > index) {
      kept.append(text.substr(index, run - index));
      scalars += run - index;
      index = run;
      continue;
    }
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (c == U'\t' || c == U'\n') {
      kept.push_back(multiline ? static_cast<char>(c) : ' ');
      ++scalars;
    } else if (!isDropped(c)) {
      UnicodeText::appendUTF8(kept, c);
      ++scalars;
    }
  }
  // A character holds at least one scalar: within the limit in scalars,
  // the text is within it in characters, and needs no segmenting.
  if (scalars <= max) return kept;
  // Clusters are counted after the drops: a removed character can join or
  // split its neighbours (a carriage return no longer pairs with a line feed).
  const std::string_view prefix = UnicodeText::graphemePrefix(kept, max);
  if (prefix.size() == kept.size()) return kept;
  std::string clamped(prefix);
  clamped += "\u2026";
  return clamped;
}

std::string newID(Date now) { return Ticket::makeID(now); }

bool isValidID(std::string_view id) {
  if (id.empty() || id.size() > maxIDBytes) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '-';
    if (!allowed) return false;
  }
  return true;
}

Ticket sanitize(Ticket ticket, Date now) {
  if (!isValidID(ticket.id)) ticket.id = newID(now);
  ticket.enrichment.reset();
  cleanField(ticket.note.text, maxNoteChars, true);

  keepFirst(ticket.marks, maxMarks);
  for (Mark& mark : ticket.marks) cleanField(mark.note, maxMarkNoteChars, true);

  keepFirst(ticket.targets, maxTargets);
  for (Target& target : ticket.targets) {
    cleanField(target.label, maxLabelChars, false);
    cleanField(target.typeName, maxTypeNameChars, false);
    keepFirst(target.ancestors, maxAncestors);
    for (std::string& ancestor : target.ancestors) cleanField(ancestor, maxAncestorChars, false);
  }

  keepLast(ticket.console, maxConsole);
  for (LogLine& line : ticket.console) cleanField(line.message, maxLineChars, true);

  keepLast(ticket.timeline, maxTimeline);
  for (Event& event : ticket.timeline) {
    cleanField(event.summary, maxSummaryChars, false);
    cleanField(event.detail, maxLineChars, true);
  }

  keepLast(ticket.network, maxNetwork);
  for (NetworkRequest& request : ticket.network) {
    cleanField(request.url, maxLineChars, false);
    cleanField(request.method, maxMethodChars, false);
    cleanField(request.requestBody, maxBodyChars, true);
    cleanField(request.responseBody, maxBodyChars, true);
    cleanField(request.error, maxErrorChars, true);
  }

  keepLast(ticket.uiSnapshots, maxSnapshots);
  keepLast(ticket.attachments.frames, maxFrames);

  // The map is ordered by UTF-8 bytes, which is code point order: the
  // entries past the first 200 are those with the greatest keys.
  if (ticket.state.size() > maxState) {
    ticket.state.erase(std::next(ticket.state.begin(), static_cast<std::ptrdiff_t>(maxState)), ticket.state.end());
  }
  for (auto& [key, value] : ticket.state) cleanField(value, maxStateValueChars, true);

  cleanField(ticket.viewTree, maxViewTreeChars, true);
  if (ticket.health && ticket.health->crash) cleanField(ticket.health->crash->reason, maxLineChars, true);
  return ticket;
}

}  // namespace Kestrel::DeviceTicketPolicy
