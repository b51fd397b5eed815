#pragma once
// The installer of the debug-only helper into Android Gradle projects.

#include <string>
#include <string_view>

namespace Kestrel {

class AndroidInstaller {
 public:
  // The script with every line and block comment outside string literals
  // turned into spaces, line feeds kept, so that a search of the result finds
  // only code and its offsets are offsets in the script. Valid UTF-8 keeps
  // its byte length; ill-formed bytes come back as U+FFFD.
  static std::string blankComments(std::string_view text);
};

}  // namespace Kestrel
