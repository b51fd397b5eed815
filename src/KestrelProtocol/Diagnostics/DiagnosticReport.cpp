#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace kestrel {
namespace {

// Helpers of some platforms send a numeric error code as a JSON number.
std::string decimalTextOfInteger(const JSONValue& value) { return std::to_string(coding::integerOf(value)); }

}  // namespace

// A peer's report reads whatever it holds: only a "kind" of the wrong JSON
// type fails it.
KESTREL_DEFINE_RECORD(DiagnosticReport, KESTREL_FIELD(kind).defaulted(), KESTREL_FIELD(stage).lenient(),
                      KESTREL_FIELD(domain).lenient(),
                      KESTREL_FIELD(code).readsOtherTypesWith(&decimalTextOfInteger).lenient(),
                      KESTREL_FIELD(message).lenient(), KESTREL_FIELD(count).lenient(),
                      KESTREL_FIELD(first).lenient(), KESTREL_FIELD(last).lenient(),
                      KESTREL_FIELD(sdkVersion).lenient(), KESTREL_FIELD(platform).lenient(),
                      KESTREL_FIELD(route).lenient(), KESTREL_FIELD(breadcrumbs).lenient())

}  // namespace kestrel
