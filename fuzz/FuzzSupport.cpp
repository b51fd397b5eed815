/*
 * Reports a failed fuzz property on stderr, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>

#include "FuzzTarget.hpp"

namespace Kestrel::Fuzz {

void fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

}  // namespace Kestrel::Fuzz
