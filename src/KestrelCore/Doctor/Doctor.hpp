#pragma once
// Judges one facts snapshot as the Doctor's rows, always in the same order,
// and writes the plain-text report the person can copy and send. Pure: it
// reads only its arguments.

#include <string>
#include <vector>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"

namespace Kestrel {

struct Doctor {
  // Never empty: the device server, phones, agents, accessibility, screen
  // and project rows are always there. Texts from the facts go in unchanged.
  static std::vector<DiagnosticCheck> run(const DoctorFacts& facts);

  // A header with both versions, one line per row (its action is not
  // written), then the facts as pretty JSON after an empty line; the JSON is
  // left out when the facts cannot be written.
  static std::string report(const DoctorFacts& facts, const std::vector<DiagnosticCheck>& checks);
};

}  // namespace Kestrel
