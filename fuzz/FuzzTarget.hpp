#pragma once
// A fuzz target: one function that takes arbitrary bytes, must never crash,
// hang or leak, and checks what must hold of the parser it drives.
//
//   KESTREL_FUZZ_TARGET(TicketDecode) {
//     ... use `data` (std::string_view) ...
//     if (!holds) Fuzz::fail("re-encoding changed the ticket");
//   }
//
// Built with -DKESTREL_FUZZ=ON each target is its own libFuzzer program; in
// the normal build every target registers itself in the replay program,
// which runs it over its checked-in corpus as a test.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Kestrel::Fuzz {

using Body = void (*)(std::string_view data);

struct Registration {
  Registration(const char* name, Body body);
};

// A property the target checks does not hold: prints `what` and aborts, so
// the fuzzer keeps the input and the replay test fails.
[[noreturn]] void fail(const char* what);

}  // namespace Kestrel::Fuzz

#if defined(KESTREL_FUZZING)
#define KESTREL_FUZZ_TARGET(Name)                                                     \
  static void Name##FuzzBody(std::string_view data);                                  \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) { \
    Name##FuzzBody(std::string_view(reinterpret_cast<const char*>(bytes), size));     \
    return 0;                                                                         \
  }                                                                                   \
  static void Name##FuzzBody(std::string_view data)
#else
#define KESTREL_FUZZ_TARGET(Name)                                                               \
  static void Name##FuzzBody(std::string_view data);                                            \
  static const ::Kestrel::Fuzz::Registration Name##FuzzRegistration(#Name, &Name##FuzzBody); \
  static void Name##FuzzBody(std::string_view data)
#endif
