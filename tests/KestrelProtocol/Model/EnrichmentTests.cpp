/*
 * Checks the JSON form of the enrichment record and its parts: git info, code context and scored
 * candidate locations. An empty enrichment writes only its required candidate list. Any failure in
 * a required key or nested record fails the whole document with a path down to the bad value. A
 * fully filled value must survive a round trip.
 */
#include "KestrelProtocol/Model/Enrichment.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::EnrichmentTests {
namespace {

using namespace TestSupport;

TEST(Enrichment, EmptyEnrichmentWritesOnlyCandidates) {
  const Enrichment empty;
  EXPECT_EQ(compact(empty), R"({"candidates":[]})");
  expectRoundTrip(empty);
  // An optional string such as `folder` is kept and written back, while the absent `git` stays
  // empty and is not written.
  const Enrichment saved = decode<Enrichment>(R"({"candidates":[],"folder":"/t/20250304-050607-K7QZ"})");
  EXPECT_EQ(encodedKeys(saved), (std::set<std::string>{"candidates", "folder"}));
  EXPECT_FALSE(saved.git.has_value());
}

TEST(Enrichment, RequiredListsFailTheDocument) {
  const struct {
    const char* json;
    const char* path;
  } failures[] = {
      {R"({"folder":"f"})", ""},
      {R"({"candidates":[],"git":{"branch":"main"}})", "git"},
      {R"({"candidates":[{"file":"a","score":1}]})", "candidates[0]"},
      {R"({"candidates":[],"code":{"file":"a","startLine":1,"lines":[]}})", "code"},
      {R"({"candidates":[{"file":"a","line":1,"score":"high"}]})", "candidates[0].score"},
  };
  // A missing key reports the path of the object that lacks it (`git`, `candidates[0]`, `code`),
  // and a wrong kind reports the key itself (`candidates[0].score`).
  for (const auto& f : failures) {
    const DecodingError error = decodeError<Enrichment>(f.json);
    EXPECT_EQ(error.path(), f.path) << f.json << ": " << error.what();
  }
}

TEST(Enrichment, PartsRoundTrip) {
  // `dirtyFiles` is written even when empty, while the empty optional strings of `GitInfo` are
  // left out.
  EXPECT_EQ(compact(GitInfo{}), R"({"dirtyFiles":[]})");
  EXPECT_EQ(encodedKeys(decode<ScoredLocation>(R"({"file":"a","line":1,"score":0.5})")),
            (std::set<std::string>{"file", "line", "score"}));
  const CodeContext emptyCode{"Cart.swift", 10, {}, 10};
  // An empty `lines` array is written, not dropped.
  EXPECT_NE(compact(emptyCode).find(R"("lines":[])"), std::string::npos);
  expectRoundTrip(emptyCode);
  // Covers every optional field at once, including a candidate whose last field is absent, so the
  // round trip checks both the present and the absent form.
  expectRoundTrip(Enrichment{"/Users/me/Shop",
                             GitInfo{"main", "abc123 Fix cart", {"Cart.swift"}},
                             CodeContext{"Cart.swift", 8, {"let a = 1", "", "}"}, 9},
                             {ScoredLocation{"Cart.swift", 9, 0.9, "label match"}, ScoredLocation{"B.swift", 1, 0.1,
                                                                                                  std::nullopt}},
                             "Claude Code",
                             "/tickets/x"});
}

}  // namespace
}  // namespace Kestrel::EnrichmentTests
