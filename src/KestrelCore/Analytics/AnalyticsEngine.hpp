#pragma once
// The one door through which the host records product analytics and handled
// errors. Every call passes the gate (configured, not a snapshot run, the
// person consented), has its properties cleaned by the guard, leaves a
// breadcrumb, passes the rate limiter, and only then reaches the sink.
//
// Any thread may call anything. The one lock covers the engine's own fields,
// the context properties, the clock and the limiter; it is let go before any
// call on the sink or the breadcrumb ring. So the clock must not call back
// into the engine (the sink may), and two events may reach the sink in
// another order than their calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsEnvironment.hpp"
#include "KestrelCore/Analytics/AnalyticsEvent.hpp"
#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelCore/Analytics/AnalyticsRateLimiter.hpp"
#include "KestrelCore/Analytics/AnalyticsSink.hpp"
#include "KestrelProtocol/Diagnostics/BreadcrumbRing.hpp"

namespace Kestrel {

class AnalyticsEngine final {
 public:
  // The current time in the unit of the limiter's window; callable from any
  // thread, and never calling back into the engine.
  using Clock = std::function<double()>;

  static constexpr std::size_t maxPrivateStrings = 64;
  static constexpr std::size_t minPrivateStringLength = 3;

  // Starts the sink at once when sending is allowed. Throws
  // std::invalid_argument for a missing sink, ring or clock.
  AnalyticsEngine(std::shared_ptr<AnalyticsSink> sink, AnalyticsEnvironment environment, bool consent,
                  AnalyticsRateLimiter limiter, std::shared_ptr<BreadcrumbRing> breadcrumbs, Clock clock);
  AnalyticsEngine(const AnalyticsEngine&) = delete;
  AnalyticsEngine& operator=(const AnalyticsEngine&) = delete;

  // Configured, not a snapshot run, and consented.
  bool isActive() const;
  bool consentGiven() const;
  // Configured and not a snapshot run, whatever the consent.
  bool canSend() const;
  // Shared with the host, which may read it for a bug report.
  const std::shared_ptr<BreadcrumbRing>& breadcrumbs() const { return ring; }

  // A change while the engine can never send is kept and calls nothing.
  void setConsent(bool given);
  void track(AnalyticsEvent event, const AnalyticsPropertyMap& properties = {});
  // A stage outside the vocabulary is carried as "other"; a code of an
  // unsafe shape as none.
  void report(AnalyticsArea area, std::string_view domain, std::optional<std::string_view> code,
              std::string_view message, bool handled, std::optional<std::string_view> stage = std::nullopt,
              const AnalyticsPropertyMap& properties = {});
  void breadcrumb(std::string_view category, std::string_view message);
  void flush();
  // Kept whatever the consent; the sink hears of a new kind only while started.
  void noteHelperKind(std::string_view kind);
  // Names the scrubber replaces in free text: trimmed, at least three
  // characters, no repeats, the newest 64 kept.
  void addPrivateStrings(const std::vector<std::string>& strings);
  std::vector<std::string> currentPrivateStrings() const;

 private:
  using PrivateStrings = std::shared_ptr<const std::vector<std::string>>;

  bool sendingAllowed() const;             // under the lock
  AnalyticsPayload contextProperties() const;  // under the lock
  // The private strings when sending is allowed; none otherwise.
  std::optional<PrivateStrings> admit() const;
  bool allowNow(std::string_view name);
  void forward(const std::optional<Breadcrumb>& stored);
  void noteEventBreadcrumb(AnalyticsEvent event, const AnalyticsPayload& cleaned);

  mutable std::mutex lock;
  const std::shared_ptr<AnalyticsSink> sink;
  const AnalyticsEnvironment env;
  bool consent;
  bool sinkStarted = false;
  AnalyticsRateLimiter limiter;
  const Clock clock;
  // Replaced whole on change, so a call copies a pointer, not the list.
  PrivateStrings privateStrings;
  std::vector<std::string> helperKinds;  // ascending, no repeats
  const std::shared_ptr<BreadcrumbRing> ring;
};

}  // namespace Kestrel
