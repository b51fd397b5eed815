// Must not build: the table has no text for `dim`.

#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class Shade { light, dark, dim };

template <>
struct EnumText<Shade> {
  static constexpr std::string_view typeName = "Shade";
  static constexpr std::array<std::string_view, 2> raw = {"light", "dark"};
};

std::string_view darkText() { return rawValue(Shade::dark); }

}  // namespace Kestrel
