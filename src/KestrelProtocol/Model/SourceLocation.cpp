#include "KestrelProtocol/Model/SourceLocation.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace kestrel {

KESTREL_DEFINE_RECORD(SourceLocation, KESTREL_FIELD(file), KESTREL_FIELD(line), KESTREL_FIELD(column))

std::string SourceLocation::display() const {
  // Trailing slashes are ignored; a path of only "/" stays "/".
  std::string_view path = file;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  std::string_view last = path;
  if (path != "/") {
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos) last = path.substr(slash + 1);
  }
  return std::string(last) + ":" + std::to_string(line);
}

}  // namespace kestrel
