/*
 * Defines the record coding of a source location and its short display form.
 */
#include "KestrelProtocol/Model/SourceLocation.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(SourceLocation, KESTREL_FIELD(file), KESTREL_FIELD(line), KESTREL_FIELD(column))

std::string SourceLocation::display() const {
  return std::string(PathText::lastComponent(file)) + ":" + std::to_string(line);
}

}  // namespace Kestrel
