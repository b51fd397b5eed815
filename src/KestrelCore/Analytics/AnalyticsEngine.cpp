/*
 * Implements the analytics engine. track, report, breadcrumb and flush each begin with admit,
 * which checks the gate under the lock and hands out the current private-string list. Each then
 * cleans its input, records a breadcrumb in the ring and, once the rate limiter agrees, calls the
 * sink. The lock is held only in short blocks and released before any sink or ring call.
 * sinkStarted records whether the sink was started and not stopped since, and the constructor,
 * setConsent and noteHelperKind all read and set it.
 */
#include "KestrelCore/Analytics/AnalyticsEngine.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

namespace {

// An event's breadcrumb names it and at most this many properties after it.
constexpr std::size_t eventBreadcrumbWords = 5;
constexpr std::string_view exceptionName = "$exception";

// An empty list, passed where values are cleaned or recorded without the private strings: the
// context properties and event breadcrumbs.
const std::vector<std::string> noPrivateStrings;

// "key=value" for a property a breadcrumb may show; none for lists and for
// the free-text message.
std::optional<std::string> engineBreadcrumbWord(std::string_view key, const AnalyticsValue& value) {
  // For a key "count" holding the integer 3, the word is "count=3".
  std::string word(key);
  word += '=';
  if (const auto* flag = value.boolean()) return word + (*flag ? "true" : "false");
  if (const auto* number = value.integer()) return word + std::to_string(*number);
  if (const auto* text = value.string()) {
    if (key == rawValue(AnalyticsProperty::errorMessage)) return std::nullopt;
    return word + *text;
  }
  return std::nullopt;
}

}  // namespace

AnalyticsEngine::AnalyticsEngine(std::shared_ptr<AnalyticsSink> sink, AnalyticsEnvironment environment, bool consent,
                                 AnalyticsRateLimiter limiter, std::shared_ptr<BreadcrumbRing> breadcrumbs,
                                 Clock clock)
    : sink(std::move(sink)),
      env(std::move(environment)),
      consent(consent),
      limiter(std::move(limiter)),
      clock(std::move(clock)),
      privateStrings(std::make_shared<const std::vector<std::string>>()),
      ring(std::move(breadcrumbs)) {
  // The parameters sink and clock shadow the members and have been moved from by now, so the
  // checks name the members through this->. No parameter is named ring, so ring is the member.
  if (!this->sink || !ring || !this->clock) {
    throw std::invalid_argument("An analytics engine needs a sink, a breadcrumb ring and a clock.");
  }
  std::optional<AnalyticsPayload> context;
  {
    // consent and sinkStarted are read under the lock, but sink->start runs only after it is
    // released.
    std::lock_guard guard(lock);
    if (sendingAllowed()) {
      sinkStarted = true;
      context = contextProperties();
    }
  }
  if (context) this->sink->start(*context);
}

// Reads consent, so callers hold the lock; canSend reads only the fixed environment and takes
// none.
bool AnalyticsEngine::sendingAllowed() const { return env.configured && !env.snapshotRun && consent; }

bool AnalyticsEngine::isActive() const {
  std::lock_guard guard(lock);
  return sendingAllowed();
}

bool AnalyticsEngine::consentGiven() const {
  std::lock_guard guard(lock);
  return consent;
}

bool AnalyticsEngine::canSend() const { return env.configured && !env.snapshotRun; }

AnalyticsPayload AnalyticsEngine::contextProperties() const {
  using P = AnalyticsProperty;
  AnalyticsPropertyMap raw = {
      {P::appVersion, env.appVersion}, {P::appBuild, env.appBuild},   {P::osVersion, env.osVersion},
      {P::arch, env.arch},             {P::buildKind, env.buildKind}, {P::quiboInternal, env.internalBuild},
  };
  // Added only once a helper kind has been seen, so the context never carries an empty list.
  if (!helperKinds.empty()) raw.emplace(P::helperKindsSeen, AnalyticsValue(helperKinds));
  AnalyticsPayload context;
  for (const auto& [property, value] : raw) {
    // A value the guard does not return is left out; the other context properties are still sent.
    if (auto clean = AnalyticsGuard::sanitize(value, AnalyticsProperties::kind(property), noPrivateStrings)) {
      context.emplace(std::string(rawValue(property)), std::move(*clean));
    }
  }
  return context;
}

std::optional<AnalyticsEngine::PrivateStrings> AnalyticsEngine::admit() const {
  std::lock_guard guard(lock);
  if (!sendingAllowed()) return std::nullopt;
  // Copies the pointer, so the caller's list stays whole even if addPrivateStrings swaps in a new
  // one meanwhile.
  return privateStrings;
}

bool AnalyticsEngine::allowNow(std::string_view name) {
  std::lock_guard guard(lock);
  // The limiter's state changes on each call, so it and the clock reading stay under the lock.
  return limiter.allow(name, clock());
}

void AnalyticsEngine::forward(const std::optional<Breadcrumb>& stored) {
  // An empty optional means the ring stored nothing, so nothing reaches the sink.
  if (stored) sink->addBreadcrumb(*stored);
}

void AnalyticsEngine::setConsent(bool given) {
  bool startSink = false;
  AnalyticsPayload context;
  {
    std::lock_guard guard(lock);
    // The new value is stored even when nothing else happens, so later calls compare against it.
    const bool changed = consent != given;
    consent = given;
    if (!changed || !canSend()) return;
    if (given) {
      // Only a grant while the sink is not started starts it; a grant while it is started skips
      // the start but still tracks analyticsEnabled below.
      if (!sinkStarted) {
        sinkStarted = true;
        startSink = true;
        context = contextProperties();
      }
    }
  }
  // The sink is started before analyticsEnabled is tracked, so that event reaches a started sink.
  if (given) {
    if (startSink) sink->start(context);
    track(AnalyticsEvent::analyticsEnabled);
    return;
  }
  // Withdrawal clears the ring, resets sinkStarted so the next grant starts the sink again, and
  // stops the sink with true.
  ring->clear();
  {
    std::lock_guard guard(lock);
    sinkStarted = false;
  }
  sink->stop(true);
}

void AnalyticsEngine::track(AnalyticsEvent event, const AnalyticsPropertyMap& properties) {
  const auto strings = admit();
  if (!strings) return;
  const AnalyticsPayload cleaned = AnalyticsGuard::sanitize(event, properties, **strings);
  // The breadcrumb is noted before the limiter is asked, so an event the rate limit drops still
  // shows in the ring.
  noteEventBreadcrumb(event, cleaned);
  const std::string_view name = rawValue(event);
  if (allowNow(name)) sink->capture(name, cleaned);
}

void AnalyticsEngine::noteEventBreadcrumb(AnalyticsEvent event, const AnalyticsPayload& cleaned) {
  // The event name counts as the first word and the loop stops at five, so with six printable
  // properties the message holds the name and the first four in the payload's order; properties
  // with no word are skipped.
  std::string message(rawValue(event));
  std::size_t words = 1;
  for (const auto& [key, value] : cleaned) {
    if (words == eventBreadcrumbWords) break;
    if (auto word = engineBreadcrumbWord(key, value)) {
      message += ' ';
      message += *word;
      ++words;
    }
  }
  // Only the breadcrumb this call stored is forwarded: when the message
  // scrubs to nothing there is none, and the ring's newest may be another
  // thread's.
  forward(ring->record(rawValue(AnalyticsEvents::area(event)), message, Date::now(), noPrivateStrings));
}

void AnalyticsEngine::report(AnalyticsArea area, std::string_view domain, std::optional<std::string_view> code,
                             std::string_view message, bool handled, std::optional<std::string_view> stage,
                             const AnalyticsPropertyMap& properties) {
  const auto strings = admit();
  if (!strings) return;
  const auto& hidden = **strings;
  AnalyticsErrorReport report{
      .area = area,
      .domain = PrivacyScrubber::errorDomain(domain),
      .code = code ? PrivacyScrubber::code(*code) : std::nullopt,
      .message = PrivacyScrubber::message(message, hidden, PrivacyScrubber::maxMessageLength),
      .handled = handled,
      .stage = stage ? std::optional(AnalyticsGuard::token(*stage, AnalyticsVocabulary::stages())) : std::nullopt,
      .properties = AnalyticsGuard::sanitize(AnalyticsEvent::exception, properties, hidden),
      // Taken before this report's own breadcrumb is added.
      .breadcrumbs = ring->snapshot(),
  };
  // The ring line is area, domain and code, with "-" for no code, as in "devices <domain> -".
  std::string line(rawValue(area));
  line += ' ';
  line += report.domain;
  line += ' ';
  line += report.code.value_or("-");
  // Kept for later reports, not forwarded: the sink has the report itself.
  ring->add("error", line, Date::now(), hidden);
  // Shares its budget with tracked "$exception" events.
  if (allowNow(exceptionName)) sink->captureException(report);
}

void AnalyticsEngine::breadcrumb(std::string_view category, std::string_view message) {
  const auto strings = admit();
  if (!strings) return;
  forward(ring->record(category, message, Date::now(), **strings));
}

void AnalyticsEngine::flush() {
  if (admit()) sink->flush();
}

void AnalyticsEngine::noteHelperKind(std::string_view kind) {
  std::string word = AnalyticsGuard::token(kind, AnalyticsVocabulary::helperKinds());
  AnalyticsPayload context;
  {
    std::lock_guard guard(lock);
    // A kind that is already present after mapping to the vocabulary changes nothing and sends
    // nothing.
    if (std::find(helperKinds.begin(), helperKinds.end(), word) != helperKinds.end()) return;
    // upper_bound keeps the list ascending: inserting "b" into ["a", "c"] puts it at index 1.
    helperKinds.insert(std::upper_bound(helperKinds.begin(), helperKinds.end(), word), std::move(word));
    // While the sink is not started, the kind is only kept; the next start reads it through
    // contextProperties.
    if (!sinkStarted) return;
    context = contextProperties();
  }
  sink->updateContext(context);
}

void AnalyticsEngine::addPrivateStrings(const std::vector<std::string>& strings) {
  std::vector<std::string_view> trimmed;
  trimmed.reserve(strings.size());
  for (const auto& text : strings) {
    const auto inner = UnicodeText::trimmedWhiteSpace(text);
    // Both the byte size and the grapheme count must reach three; a grapheme takes at least one
    // byte, so the cheap byte test rules out only texts that would fail anyway.
    if (inner.size() >= minPrivateStringLength && UnicodeText::graphemeCount(inner) >= minPrivateStringLength) {
      trimmed.push_back(inner);
    }
  }
  if (trimmed.empty()) return;
  // Declared before the guard, so the old list is released after the lock is let go, not while it
  // is held.
  PrivateStrings previous;
  std::lock_guard guard(lock);
  // A new list is built from a copy and swapped in whole, so a reader holding the old pointer
  // keeps an unchanged list.
  auto next = std::make_shared<std::vector<std::string>>(*privateStrings);
  for (const auto text : trimmed) {
    if (std::find(next->begin(), next->end(), text) == next->end()) next->emplace_back(text);
  }
  // The oldest are dropped from the front: 60 kept plus 10 new make 70, and the first 6 go.
  if (next->size() > maxPrivateStrings) {
    next->erase(next->begin(), next->end() - static_cast<std::ptrdiff_t>(maxPrivateStrings));
  }
  previous = std::exchange(privateStrings, std::move(next));
}

std::vector<std::string> AnalyticsEngine::currentPrivateStrings() const {
  PrivateStrings strings;
  {
    std::lock_guard guard(lock);
    strings = privateStrings;
  }
  // The list is copied after the lock is released; the pointer taken under it keeps the list
  // alive.
  return *strings;
}

}  // namespace Kestrel
