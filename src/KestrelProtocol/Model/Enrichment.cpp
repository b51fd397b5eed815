/*
 * Declares the coding of the project-enrichment records: candidate locations, the code excerpt,
 * git state and the Enrichment that holds them.
 */
#include "KestrelProtocol/Model/Enrichment.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// No field here carries a defaulted or lenient mark, unlike those of the attachment records.
KESTREL_DEFINE_RECORD(ScoredLocation, KESTREL_FIELD(file), KESTREL_FIELD(line), KESTREL_FIELD(score),
                      KESTREL_FIELD(reason))
KESTREL_DEFINE_RECORD(CodeContext, KESTREL_FIELD(file), KESTREL_FIELD(startLine), KESTREL_FIELD(lines),
                      KESTREL_FIELD(highlightLine))
KESTREL_DEFINE_RECORD(GitInfo, KESTREL_FIELD(branch), KESTREL_FIELD(lastCommit), KESTREL_FIELD(dirtyFiles))
KESTREL_DEFINE_RECORD(Enrichment, KESTREL_FIELD(projectRoot), KESTREL_FIELD(git), KESTREL_FIELD(code),
                      KESTREL_FIELD(candidates), KESTREL_FIELD(deliveredTo), KESTREL_FIELD(folder))

}  // namespace Kestrel
