#pragma once
// Where analytics leave the library: the host's product-analytics client
// behind seven calls. The engine decides what may reach it; the sink only
// delivers. Calls may come from any thread, never under the engine's lock.

#include <string_view>

#include "KestrelCore/Analytics/AnalyticsErrorReport.hpp"
#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelProtocol/Diagnostics/Breadcrumb.hpp"

namespace Kestrel {

class AnalyticsSink {
 public:
  virtual ~AnalyticsSink() = default;

  // Sending became allowed; `context` goes with every event from now on.
  virtual void start(const AnalyticsPayload& context) = 0;
  // Consent was withdrawn; the engine always passes true.
  virtual void stop(bool withdrawn) = 0;
  virtual void capture(std::string_view event, const AnalyticsPayload& properties) = 0;
  virtual void captureException(const AnalyticsErrorReport& report) = 0;
  // The context changed (a new kind of helper was seen) while started.
  virtual void updateContext(const AnalyticsPayload& context) = 0;
  virtual void addBreadcrumb(const Breadcrumb& breadcrumb) = 0;
  virtual void flush() = 0;
};

}  // namespace Kestrel
